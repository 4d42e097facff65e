#include "platform/linux/X11EventTime.h"

#include <algorithm>

namespace tevra {

double X11EventTime::press(uint32_t stamp, double now) {
    m_pressStamp = stamp;
    m_pressTime = m_last = now;
    return now;
}

double X11EventTime::later(uint32_t stamp, double now) {
    if (!m_pressStamp || !stamp) return m_last = now;
    // Wrap-safe: the difference of two stamps taken as a signed 32-bit number.
    const double since = int32_t(stamp - m_pressStamp) / 1000.0;
    // An event handled sooner after it happened than the press was shows how late the press came.
    m_pressTime = std::min(m_pressTime, now - since);
    return m_last = std::max(m_pressTime + since, m_last);
}

}  // namespace tevra
