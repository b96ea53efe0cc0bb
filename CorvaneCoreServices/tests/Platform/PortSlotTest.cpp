#include "Platform/PortSlot.h"

#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

struct ClockPort {
    virtual ~ClockPort() = default;
};

struct ListenerPort {
    virtual ~ListenerPort() = default;
};

// A slot no case asks for before the port below is let go.
struct LateListenerPort {
    virtual ~LateListenerPort() = default;
};

// A port that, when it is let go, looks at its own slot and at one asked for
// the first time, as a port that holds a program's helpers may when they end.
struct LookingPort : ClockPort {
    ~LookingPort() override
    {
        ownSlotEmptyOnRelease = portSlot<ClockPort>().installed() == nullptr;
        lateSlotEmptyOnRelease = portSlot<LateListenerPort>().installed() == nullptr;
    }
    static inline bool ownSlotEmptyOnRelease = false;
    static inline bool lateSlotEmptyOnRelease = false;
};

TEST(PortSlots, PutBackAllEmptiesEverySlotButKeepsThePortsFromTheStart)
{
    const auto fromStart = std::make_shared<ListenerPort>();
    portSlot<ListenerPort>().installFromStart(fromStart);
    portSlot<ListenerPort>().install(std::make_shared<ListenerPort>());
    portSlot<ClockPort>().install(std::make_shared<ClockPort>());

    PortSlots::putBackAll();

    EXPECT_EQ(portSlot<ClockPort>().installed(), nullptr);
    EXPECT_EQ(portSlot<ListenerPort>().installed(), fromStart);
    const auto again = std::make_shared<ClockPort>();
    portSlot<ClockPort>().install(again);
    EXPECT_EQ(portSlot<ClockPort>().installed(), again);
    portSlot<ListenerPort>().installFromStart(nullptr);
    PortSlots::putBackAll();
    EXPECT_EQ(portSlot<ListenerPort>().installed(), nullptr);
}

TEST(PortSlots, APortLetGoMayAskForSlotsWhileTheyArePutBack)
{
    portSlot<ClockPort>().install(std::make_shared<LookingPort>());

    CorvaneTest::completesWithin(10s, [] {
        PortSlots::putBackAll();
        return true;
    });

    EXPECT_EQ(portSlot<ClockPort>().installed(), nullptr);
    EXPECT_TRUE(LookingPort::ownSlotEmptyOnRelease);
    EXPECT_TRUE(LookingPort::lateSlotEmptyOnRelease);
}

}  // namespace
