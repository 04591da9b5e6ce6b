// The two exported instance functions hand out one plug-in object per
// loaded library, created once, also when the first calls race.

#include "HostObserver.h"
#include "PluginLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using HostObserver::Event;

TEST(PluginInstance, BothFunctionsReturnTheSameObjectOnEveryCall)
{
  // The event list outlives a single test, so anything left by an earlier one must go before the
  // counts below mean something.
  HostObserver::Reset();
  PluginLibrary library;
  ASSERT_TRUE(library.IsOpen()) << PluginLibrary::LastError();
  auto generic = library.Function("pv_plugin_instance");
  auto named = library.Function("pv_plugin_instance_Dilatrix");
  ASSERT_NE(generic, nullptr);
  ASSERT_NE(named, nullptr);
  EXPECT_TRUE(HostObserver::Events().empty()) << "loading alone must not create the object";

  // The order generic, generic, named, named, generic would expose an object kept separately by
  // either function, or one replaced on a later call.
  vtkPVPlugin* first = generic();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(generic(), first);
  EXPECT_EQ(named(), first);
  EXPECT_EQ(named(), first);
  EXPECT_EQ(generic(), first);

  const auto constructed = HostObserver::OfKind(HostObserver::Events(), Event::PluginConstructed);
  ASSERT_EQ(constructed.size(), 1u);
  EXPECT_EQ(constructed[0].Address, static_cast<const void*>(first));
}

TEST(PluginInstance, ConcurrentFirstCallsCreateOneObject)
{
  // Each round loads the library afresh, so every round's calls are first
  // calls; several rounds give the race more chances to show.
  constexpr int rounds = 20;
  // With eight threads, t % 2 sends four calls through each entry point, so the race runs between
  // the two functions as well as within each.
  constexpr int threadsPerRound = 8;
  for (int round = 0; round < rounds; ++round)
  {
    SCOPED_TRACE(round);
    ASSERT_FALSE(PluginLibrary::IsLoadedInProcess())
      << "the library stayed loaded, so the calls below would not be first calls";
    PluginLibrary library;
    ASSERT_TRUE(library.IsOpen()) << PluginLibrary::LastError();
    const PluginLibrary::InstanceFunction functions[] = { library.Function("pv_plugin_instance"),
      library.Function("pv_plugin_instance_Dilatrix") };
    ASSERT_NE(functions[0], nullptr);
    ASSERT_NE(functions[1], nullptr);
    // Without this, the previous round's constructor event would still be listed and the count
    // below would be 2.
    HostObserver::Reset();

    std::atomic<int> waiting{ threadsPerRound };
    // Each thread writes only its own element and the vector is never resized, so no lock is
    // needed; the results are read after the joins.
    std::vector<vtkPVPlugin*> results(threadsPerRound, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadsPerRound; ++t)
    {
      // The index is captured by value because the loop goes on changing t while the threads run.
      threads.emplace_back([&, t] {
        // Release every thread at once, so the calls overlap.
        waiting.fetch_sub(1);
        // The counter falls from 8 to 0, so nobody passes until the last thread has arrived.
        while (waiting.load() > 0)
        {
          std::this_thread::yield();
        }
        results[t] = functions[t % 2]();
      });
    }
    for (auto& thread : threads)
    {
      thread.join();
    }

    ASSERT_NE(results[0], nullptr);
    for (int t = 1; t < threadsPerRound; ++t)
    {
      EXPECT_EQ(results[t], results[0]) << "thread " << t;
    }
    const auto constructed =
      HostObserver::OfKind(HostObserver::Events(), Event::PluginConstructed);
    ASSERT_EQ(constructed.size(), 1u) << "the object must be constructed exactly once";
    EXPECT_EQ(constructed[0].Address, static_cast<const void*>(results[0]));
    // This drops the round's reference, so the next round can load afresh; the pointers in results
    // must not be used afterwards.
    library.Close();
  }
  EXPECT_FALSE(PluginLibrary::IsLoadedInProcess());
}
}
