#pragma once

// The viewer's version text, shown by the splash and by "About us".
inline constexpr char kTavscopeVersion[] = "1.2.3";
