/*
 * Checks that watching memory pressure yields null for a missing file, an unrelated file and a
 * directory, and a watch where the kernel's pressure file can be read and written. Both tests
 * first create the shared Qt application.
 */
#include "Platform/Linux/PsiMemoryPressure.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <unistd.h>

namespace tekstush {
namespace {

QCoreApplication& application() {
    // Qt keeps references to argc and argv, so they must outlive the application.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

TEST(PsiMemoryPressure, NoReportsWithoutATrigger) {
    application();
    for (const char* file : {"/nonexistent/pressure/memory", "/proc/version", "/proc"})
        EXPECT_EQ(PsiMemoryPressure(file).watch([] {}), nullptr) << file;
}

TEST(PsiMemoryPressure, SetsATriggerWhereTheKernelOffersOne) {
    application();
    if (::access("/proc/pressure/memory", R_OK | W_OK) != 0) GTEST_SKIP() << "no pressure stall information here";
    auto watch = PsiMemoryPressure().watch([] {});
    EXPECT_NE(watch, nullptr);
    QCoreApplication::processEvents();  // a quiet machine reports nothing
}

}  // namespace
}  // namespace tekstush
