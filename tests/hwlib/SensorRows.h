#pragma once

#include <hwlib/IHardware.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace hwlib_test {

namespace ohm = OpenHardwareMonitor::Hardware;

// One sensor as an item should list it: a missing value is a sensor that
// has none.
struct Row {
    std::string name;
    ohm::SensorType type;
    std::optional<float> value;
};

inline void ExpectRows(const ohm::IHardware& item, const std::vector<Row>& expected) {
    const auto& sensors = item.Sensors();
    ASSERT_EQ(sensors.size(), expected.size()) << item.Name();
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        EXPECT_EQ(sensors[i]->Name(), expected[i].name) << i;
        EXPECT_EQ(sensors[i]->SensorType(), expected[i].type) << expected[i].name;
        ASSERT_EQ(sensors[i]->Value().has_value(), expected[i].value.has_value())
            << expected[i].name;
        if (expected[i].value) {
            EXPECT_NEAR(*sensors[i]->Value(), *expected[i].value, 1e-3) << expected[i].name;
        }
    }
}

} // namespace hwlib_test
