#include "platform/linux/LinuxPowerDisplaySleep.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace tevra {

namespace {

xcb_extension_t g_dpms = {"DPMS", 0};

// DPMS Info (minor opcode 7): a request of the bare 4-byte header.
constexpr uint8_t kDpmsInfo = 7;
// Reply: the 8-byte reply header, CARD16 power level, BOOL state.
constexpr size_t kPowerLevelOffset = 8;
constexpr size_t kStateOffset = 10;
constexpr uint16_t kPowerLevelOn = 0;

}  // namespace

DisplaySleepReader::DisplaySleepReader(std::string display) : m_display(std::move(display)) {}

DisplaySleepReader::~DisplaySleepReader() {
    if (m_connection) xcb_disconnect(m_connection);
}

DisplaySleepReader::State DisplaySleepReader::read() {
    if (m_failed) return State::Unknown;
    if (!m_connection) {
        m_connection = xcb_connect(m_display.empty() ? nullptr : m_display.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            m_failed = true;
            return State::Unknown;
        }
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_connection, &g_dpms);
        if (!ext || !ext->present) {
            m_failed = true;
            return State::Unknown;
        }
    }

    struct {
        uint8_t major;  // filled in by xcb
        uint8_t minor;
        uint16_t length;
    } request{0, kDpmsInfo, 1};
    static_assert(sizeof(request) == 4);
    xcb_protocol_request_t header{};
    header.count = 2;
    header.ext = &g_dpms;
    header.opcode = kDpmsInfo;
    header.isvoid = 0;
    iovec parts[4]{};
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof(request);
    parts[3].iov_base = nullptr;
    parts[3].iov_len = 0;  // already a multiple of 4
    const unsigned sequence = xcb_send_request(m_connection, XCB_REQUEST_CHECKED, parts + 2, &header);
    xcb_generic_error_t* error = nullptr;
    auto* reply = static_cast<uint8_t*>(xcb_wait_for_reply(m_connection, sequence, &error));
    if (error) std::free(error);
    if (!reply) {
        // The server went away or refused: a new connection is tried next time.
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
        }
        return State::Unknown;
    }
    uint16_t level = 0;
    std::memcpy(&level, reply + kPowerLevelOffset, sizeof(level));
    const bool enabled = reply[kStateOffset] != 0;
    std::free(reply);
    return enabled && level != kPowerLevelOn ? State::Asleep : State::Awake;
}

}  // namespace tevra
