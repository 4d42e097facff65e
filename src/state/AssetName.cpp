#include "state/AssetName.h"

namespace tevra {

bool AssetName::isSafeFileName() const {
    if (rawValue.empty() || rawValue.size() > 200 || rawValue.front() == '.') return false;
    for (const char c : rawValue) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

}  // namespace tevra
