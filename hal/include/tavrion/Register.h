#pragma once

#include <map>
#include <string>

#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// A named sensor register with its named bit fields, as a register table describes it.
// It holds no device value: reads and writes go through RegisterController.
class TAVRION_HAL_EXPORT Register {
public:
    class TAVRION_HAL_EXPORT Field {
    public:
        Field();
        Field(std::string name, u8 start, u8 len, u32 defaultValue, std::map<std::string, u32> aliases = {});

        const std::string& get_name() const { return name_; }
        u8 get_start() const { return start_; }
        u8 get_len() const { return len_; }
        u32 get_mask() const { return mask_; }
        u32 get_default_value() const { return defaultValue_; }
        const std::map<std::string, u32>& get_aliases() const { return aliases_; }

        void set_start(u8 start);
        void set_len(u8 len);
        void add_alias(const std::string& name, u32 value);

        // Bits [start, min(start + len, 32)); empty for len 0 or start >= 32.
        void init_mask();

    private:
        std::string name_;
        u8 start_ = 0;
        u8 len_ = 0;
        u32 mask_ = 0;
        u32 defaultValue_ = 0;
        std::map<std::string, u32> aliases_;
    };

    Register();
    Register(std::string name, u32 address);
    ~Register();

    const std::string& get_name() const { return name_; }
    u32 get_address() const { return address_; }
    // A register object holds no device value.
    u32 get_value() const { return 0; }
    const std::map<std::string, Field>& get_fields() const { return fields_; }

    // The reset value the table gives: each field's default at its first bit.
    u32 get_default_value() const;

    // Throws std::runtime_error("Register: Field not found").
    const Field& operator[](const std::string& field) const;
    // Adds the field, or replaces one of the same name.
    Field& add_field(const Field& field);

private:
    std::string name_;
    u32 address_ = 0;
    std::map<std::string, Field> fields_;
};

} // namespace tavrion
