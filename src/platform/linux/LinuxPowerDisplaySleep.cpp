/*
 * Asks the X server whether DPMS has put the monitors to sleep, over an xcb connection that is
 * opened on the first read, kept between reads and dropped when it breaks.
 */
#include "platform/linux/LinuxPowerDisplaySleep.h"

#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace tevra {

DisplaySleepReader::DisplaySleepReader(std::string display) : m_display(std::move(display)) {}

DisplaySleepReader::~DisplaySleepReader() {
    if (m_connection) xcb_disconnect(m_connection);
}

DisplaySleepReader::State DisplaySleepReader::read() {
    if (m_failed) return State::Unknown;
    if (!m_connection) {
        m_connection = xcb_connect(m_display.empty() ? nullptr : m_display.c_str(), nullptr);
        // xcb_connect returns an object even when it fails, so the error is asked for here and the
        // object still needs xcb_disconnect.
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            m_failed = true;
            return State::Unknown;
        }
        // This reply belongs to xcb's cache and must not be freed, unlike info and error below.
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_connection, &xcb_dpms_id);
        if (!ext || !ext->present) {
            m_failed = true;
            return State::Unknown;
        }
    }
    xcb_generic_error_t* error = nullptr;
    auto* info = xcb_dpms_info_reply(m_connection, xcb_dpms_info(m_connection), &error);
    std::free(error);
    if (!info) {
        // The server went away or refused: a new connection is tried next time.
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
        }
        return State::Unknown;
    }
    // The power level counts only while DPMS is enabled: with state 0 the answer is Awake whatever
    // the level.
    const bool asleep = info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
    std::free(info);
    return asleep ? State::Asleep : State::Awake;
}

}  // namespace tevra
