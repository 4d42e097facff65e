#pragma once
// A window server's named pointers in memory: what is registered under each name, the desktop's
// own pointers a copy answers with, and every call in order, so tests see what was done and when.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/desktop/CursorRegistry.h"

namespace tevra::test {

class FakeCursorRegistry final : public CursorRegistry {
public:
    struct Call {
        std::string op;    // "register", "copy", "remove"
        std::string name;
        friend bool operator==(const Call&, const Call&) = default;
    };

    bool available() const override { return isAvailable; }
    bool registerCursor(const std::string& name, const CursorPictures& pictures) override {
        calls.push_back({"register", name});
        if (onRegister) onRegister(name);
        if (refused.contains(name)) return false;
        shown[name] = pictures;
        return true;
    }
    std::optional<CursorPictures> copy(const std::string& name) override {
        calls.push_back({"copy", name});
        const auto it = shown.find(name);
        if (it == shown.end()) return std::nullopt;
        return it->second;
    }
    void remove(const std::string& name) override {
        calls.push_back({"remove", name});
        shown.erase(name);
    }
    void hold(std::vector<std::string> names) override { held = std::move(names); }

    size_t count(const std::string& op) const {
        size_t n = 0;
        for (const Call& c : calls) n += c.op == op;
        return n;
    }

    bool isAvailable = true;
    std::map<std::string, CursorPictures> shown;  // what each name looks like now
    std::set<std::string> refused;                // names whose registration fails
    std::vector<Call> calls;
    std::vector<std::string> held;
    std::function<void(const std::string&)> onRegister;  // before the registration takes effect
};

}  // namespace tevra::test
