// The main of every test binary.
//
// Run as GoogleTest's own main does, unless the first argument is --vesk_grouped. The process then runs no test
// itself. It starts one child process that runs the selected tests (by --gtest_filter, and by GoogleTest's shard
// variables when they are set) one after another, as GoogleTest does; when that child ends cleanly with every
// test passed, they have passed, and the program's start-up and the leak check at its end were paid once for
// all of them. Otherwise (a test failed, crashed, tripped a sanitizer or outlived its time, or the leak check
// at the end found a leak) each test runs again in a child process of its own, which starts from the state the
// program has before its first test, and those results count: a test fails only when it fails on its own, and
// a failure is reported by the test's name with its own output. Tests that fail together but pass alone are
// named in a warning: they depend on what ran before them. Each test has VESK_TEST_TIMEOUT seconds (300 by
// default) from its start, together or alone. The process answers 1 when a test failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <utility>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr const char* kGrouped = "--vesk_grouped";

// GoogleTest's pattern: '*' any run of characters, '?' any one.
bool Matches(std::string_view pattern, std::string_view name)
{
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n]))
        {
            ++p;
            ++n;
        }
        else if (p < pattern.size() && pattern[p] == '*')
        {
            starP = p++;
            starN = n;
        }
        else if (starP != std::string_view::npos)
        {
            p = starP + 1;
            n = ++starN;
        }
        else
        {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool MatchesAny(std::string_view patterns, std::string_view name)
{
    while (true)
    {
        const size_t colon = patterns.find(':');
        if (Matches(patterns.substr(0, colon), name))
            return true;
        if (colon == std::string_view::npos)
            return false;
        patterns.remove_prefix(colon + 1);
    }
}

// A --gtest_filter: positive patterns, then optionally '-' and negative ones.
bool FilterSelects(const std::string& filter, const std::string& name)
{
    const size_t dash = filter.find('-');
    const std::string_view positive = std::string_view(filter).substr(0, dash);
    if (!MatchesAny(positive.empty() ? std::string_view("*") : positive, name))
        return false;
    return dash == std::string::npos || !MatchesAny(std::string_view(filter).substr(dash + 1), name);
}

int EnvironmentInt(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// The full names of the tests this process is to run, in GoogleTest's order.
std::vector<std::string> SelectedTests()
{
    const std::string filter = GTEST_FLAG_GET(filter);
    const bool alsoDisabled = GTEST_FLAG_GET(also_run_disabled_tests);
    const int shards = EnvironmentInt("GTEST_TOTAL_SHARDS", 1);
    const int shard = EnvironmentInt("GTEST_SHARD_INDEX", 0);
    std::vector<std::string> names;
    int index = 0;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s)
    {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t)
        {
            const testing::TestInfo& info = *suite.GetTestInfo(t);
            const std::string name = std::string(info.test_suite_name()) + "." + info.name();
            const bool disabled = name.find("DISABLED_") != std::string::npos;
            if ((disabled && !alsoDisabled) || !FilterSelects(filter, name))
                continue;
            if (shards <= 1 || index % shards == shard)
                names.push_back(name);
            ++index;
        }
    }
    return names;
}

struct Outcome
{
    bool passed = false;
    std::string reason; // why it failed, when it did
    std::string output;
    long milliseconds = 0;
};

// Runs the tests `filter` names in a child process, collecting what it prints. Each test has
// `timeoutSeconds` from its start (GoogleTest's "[ RUN      ]" line), so a test that hangs in a long group is
// stopped as soon as it would be on its own.
Outcome RunInChild(const std::string& filter, int timeoutSeconds)
{
    Outcome outcome;
    int channel[2];
    if (pipe(channel) != 0)
    {
        outcome.reason = std::string("no pipe: ") + std::strerror(errno);
        return outcome;
    }
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
    {
        outcome.reason = std::string("no fork: ") + std::strerror(errno);
        close(channel[0]);
        close(channel[1]);
        return outcome;
    }
    if (child == 0)
    {
        // Its own process group, so that a test that outlives its time goes with everything it started.
        setpgid(0, 0);
        close(channel[0]);
        dup2(channel[1], STDOUT_FILENO);
        dup2(channel[1], STDERR_FILENO);
        close(channel[1]);
        // The selection is the parent's; the child runs exactly the tests it names.
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
        GTEST_FLAG_SET(filter, filter);
        // The verdicts are read from GoogleTest's plain lines: no colours, every test's line, with its time.
        GTEST_FLAG_SET(color, "no");
        GTEST_FLAG_SET(brief, false);
        GTEST_FLAG_SET(print_time, true);
        GTEST_FLAG_SET(repeat, 1);
        // exit, not _exit: the leak check runs at exit.
        std::exit(RUN_ALL_TESTS());
    }
    setpgid(child, child);
    close(channel[1]);

    // Reads the output until the test ends, or its time is up. The test's end is looked at without reaping
    // it (the child keeps its group's id taken until it is reaped), between reads and once the output is
    // closed: a process the test started may hold the output open after it, and a test may close it early.
    static constexpr std::string_view kRunMarker = "[ RUN      ] ";
    auto deadline = start + std::chrono::seconds(timeoutSeconds);
    size_t scanned = 0; // the output before this holds no test start not yet counted
    const auto ended = [child]
    {
        siginfo_t info{};
        return waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
    };
    bool open = true;
    bool timedOut = false;
    char buffer[65536];
    while (true)
    {
        const long left = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   deadline - std::chrono::steady_clock::now())
                                   .count());
        if (left <= 0)
        {
            timedOut = !ended();
            break;
        }
        pollfd entry{channel[0], POLLIN, 0};
        const int ready = open ? poll(&entry, 1, int(std::min(left, 100L))) : 0;
        if (ready > 0)
        {
            const ssize_t n = read(channel[0], buffer, sizeof(buffer));
            if (n > 0)
            {
                outcome.output.append(buffer, size_t(n));
                // A marker may arrive split over two reads: the search starts a marker's length back.
                for (size_t at; (at = outcome.output.find(kRunMarker, scanned)) != std::string::npos;)
                {
                    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
                    scanned = at + kRunMarker.size();
                }
                scanned = std::max(scanned, outcome.output.size() - std::min(outcome.output.size(),
                                                                              kRunMarker.size() - 1));
            }
            else if (n == 0 || errno != EINTR)
            {
                open = false;
            }
            continue;
        }
        if (ended())
            break;
        if (!open)
            usleep(10000);
    }
    // Whatever the test left running goes with it; then the output still waiting is read, without waiting
    // for a writer outside the group.
    kill(-child, SIGKILL);
    fcntl(channel[0], F_SETFL, O_NONBLOCK);
    for (ssize_t n = 0; open && (n = read(channel[0], buffer, sizeof(buffer))) != 0;)
    {
        if (n > 0)
            outcome.output.append(buffer, size_t(n));
        else if (errno != EINTR)
            break;
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    outcome.milliseconds = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count());

    if (timedOut)
        outcome.reason = "a test did not end within " + std::to_string(timeoutSeconds) + " s";
    else if (WIFSIGNALED(status))
        outcome.reason = std::string("ended by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                         strsignal(WTERMSIG(status)) + ")";
    else if (WEXITSTATUS(status) != 0)
        outcome.reason = "exit code " + std::to_string(WEXITSTATUS(status));
    outcome.passed = outcome.reason.empty();
    return outcome;
}

// What GoogleTest printed about a test that ended: "OK", "SKIPPED", "FAILED", or "" when it did not end.
std::string Verdict(const std::string& output, const std::string& name)
{
    static const std::pair<const char*, const char*> kVerdicts[] = {
        {"[       OK ] ", "OK"}, {"[  SKIPPED ] ", "SKIPPED"}, {"[  FAILED  ] ", "FAILED"}};
    for (const auto& [marker, verdict] : kVerdicts)
    {
        if (output.find(marker + name + " (") != std::string::npos)
            return verdict;
    }
    return std::string();
}

int RunGrouped()
{
    const std::vector<std::string> names = SelectedTests();
    const int timeoutSeconds = EnvironmentInt("VESK_TEST_TIMEOUT", 300);
    if (names.empty())
    {
        std::printf("[==========] no test selected\n");
        return 0;
    }

    std::string all;
    for (const std::string& name : names)
        all += (all.empty() ? "" : ":") + name;
    const Outcome together = RunInChild(all, timeoutSeconds);
    bool clean = together.passed;
    for (size_t i = 0; clean && i < names.size(); ++i)
    {
        const std::string verdict = Verdict(together.output, names[i]);
        clean = verdict == "OK" || verdict == "SKIPPED";
    }
    if (clean)
    {
        std::fwrite(together.output.data(), 1, together.output.size(), stdout);
        std::fflush(stdout);
        return 0;
    }

    // CTest keeps only the start of a long output: what the failing tests print on their own comes first, so
    // of the run together only its end (where a report at exit is) is shown.
    constexpr size_t kTail = 4096;
    size_t from = 0;
    if (together.output.size() > kTail)
    {
        from = together.output.size() - kTail;
        const size_t lineEnd = together.output.find('\n', from);
        if (lineEnd != std::string::npos)
            from = lineEnd + 1;
    }
    std::printf("[ GROUPED  ] the tests run together did not all pass (%s); each runs again in a process of "
                "its own. The end of their output:\n",
                together.reason.empty() ? "a test failed" : together.reason.c_str());
    std::fwrite(together.output.data() + from, 1, together.output.size() - from, stdout);
    if (!together.output.empty() && together.output.back() != '\n')
        std::fputc('\n', stdout);
    std::vector<std::string> failed, dependent;
    for (const std::string& name : names)
    {
        const Outcome alone = RunInChild(name, timeoutSeconds);
        const std::string verdict = Verdict(alone.output, name);
        if (alone.passed && (verdict == "OK" || verdict == "SKIPPED"))
        {
            std::printf("[ %8s ] %s, on its own (%ld ms)\n", verdict.c_str(), name.c_str(), alone.milliseconds);
            const std::string before = Verdict(together.output, name);
            if (before != "OK" && before != "SKIPPED")
                dependent.push_back(name);
            continue;
        }
        std::fwrite(alone.output.data(), 1, alone.output.size(), stdout);
        if (!alone.output.empty() && alone.output.back() != '\n')
            std::fputc('\n', stdout);
        std::string reason = alone.reason;
        if (reason.empty())
            reason = verdict.empty() ? "ended without GoogleTest's verdict" : "the test failed";
        std::printf("[  FAILED  ] %s, on its own: %s (%ld ms)\n", name.c_str(), reason.c_str(), alone.milliseconds);
        failed.push_back(name);
        std::fflush(stdout);
    }
    for (const std::string& name : dependent)
        std::printf("[ WARNING  ] %s did not pass after the tests before it, but passes on its own\n", name.c_str());
    std::printf("[==========] %zu tests; %zu failed on their own\n", names.size(), failed.size());
    for (const std::string& name : failed)
        std::printf("[  FAILED  ] %s\n", name.c_str());
    std::fflush(stdout);
    return failed.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The switch is taken out before GoogleTest sees the arguments: a death test runs the program again with
    // them, and that run must be an ordinary one.
    bool grouped = false;
    if (argc > 1 && std::strcmp(argv[1], kGrouped) == 0)
    {
        grouped = true;
        for (int i = 1; i + 1 < argc; ++i)
            argv[i] = argv[i + 1];
        argv[--argc] = nullptr;
    }
    testing::InitGoogleTest(&argc, argv);
    if (!grouped || GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    const int result = RunGrouped();
    // This process ran no test: its own leak check at exit would only scan the program once more.
    std::fflush(nullptr);
    _exit(result);
}
