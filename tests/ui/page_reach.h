#pragma once

// A page test's check at each new screen: nothing on the window that assistive technology cannot
// reach (see accessibility_check.h), each problem on a line of the failure.
#include "accessibility_check.h"

#include <QTest>

#define VERIFY_REACHABLE(window)                                                                     \
    do {                                                                                             \
        const QStringList reachProblems = ::mt::test::accessibilityProblems(window);                 \
        QVERIFY2(reachProblems.isEmpty(), qPrintable(reachProblems.join(QLatin1Char('\n'))));      \
    } while (false)
