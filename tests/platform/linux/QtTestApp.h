#pragma once
// The one QCoreApplication of the Linux backend tests, made on first use (Qt allows only one).

#include <QCoreApplication>

namespace tevra::test {

inline QCoreApplication& qtTestApp() {
    static int argc = 1;
    static char name[] = "tevra_linux_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *instance;
}

}  // namespace tevra::test
