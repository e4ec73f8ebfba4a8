// The viewer's own start with huge pages for software GL: when it executes
// itself, what the second start gives back to the environment, and that a
// start without tunables runs once and normally.
#include "HugePageStart.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Sets (or, with nullptr, removes) a variable for one test and puts it back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (m_old.empty())
            unsetenv(m_name);
        else
            setenv(m_name, m_old.c_str(), 1);
    }

private:
    const char* m_name;
    std::string m_old;
};

TEST(HugePageStart, TheSecondStartGivesTheUsersEnvironmentBack) {
    struct Case {
        const char* what;
        const char* tunables; // GLIBC_TUNABLES at the second start
        const char* left;     // what it must be after
    } cases[] = {
        {"the tunable the first start added", "glibc.malloc.hugetlb=1", nullptr},
        {"the user's own tunables", "glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedVariable marker("ORBICON_HUGEPAGE_START", "1");
        ScopedVariable tunables("GLIBC_TUNABLES", c.tunables);
        char program[] = "orbicon";
        char* argv[] = {program, nullptr};
        HugePageStart::reexecIfUseful(argv); // returns: no exec on the second start
        EXPECT_EQ(std::getenv("ORBICON_HUGEPAGE_START"), nullptr);
        const char* now = std::getenv("GLIBC_TUNABLES");
        if (c.left)
            EXPECT_STREQ(now, c.left);
        else
            EXPECT_EQ(now, nullptr);
    }
}

TEST(HugePageStart, SoftwareGLIsToldByMesasVariables) {
    ScopedVariable driver("GALLIUM_DRIVER", nullptr);
    {
        ScopedVariable software("LIBGL_ALWAYS_SOFTWARE", "1");
        EXPECT_TRUE(HugePageStart::softwareGLLikely());
    }
    ScopedVariable software("LIBGL_ALWAYS_SOFTWARE", nullptr);
    ScopedVariable llvmpipe("GALLIUM_DRIVER", "llvmpipe");
    EXPECT_TRUE(HugePageStart::softwareGLLikely());
}

// A start as from the desktop (no tunables, software GL) executes itself once
// and then runs as asked.
TEST(HugePageStart, AStartWithoutTunablesRunsOnce) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GLIBC_TUNABLES"));
    environment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ORBICON_PATH), {QStringLiteral("--version")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardOutput().startsWith("orbicon "));
}

} // namespace
