#pragma once

#include <QString>

#include <functional>

// Answers the camera list that the next "Open Camera" shows, as an operator would: once the list is
// on screen, the row whose text is `serial` is made current (no such row: the current row stays),
// `beforeOpen` runs, and after `delayMs` Open is pressed. For the programs that drive the window
// without a person (the screenshot tool, the benchmarks); call it just before triggering the entry.
void answerCamerasList(const QString& serial, std::function<void()> beforeOpen = {}, int delayMs = 0);
