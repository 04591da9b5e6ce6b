// Wall-clock timing of benchmark steps: each step is run several times and
// judged by its median, so that one slow run (a page-cache hiccup, another
// process waking up) does not move the figures.

#ifndef BenchStopwatch_h
#define BenchStopwatch_h

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench
{

/// Seconds taken by one call of `step`. `prepare` runs first, outside the
/// timed span (it resets state the step must not find from a previous run).
inline double TimeOnce(const std::function<void()>& step, const std::function<void()>& prepare = {})
{
  if (prepare)
  {
    prepare();
  }
  const auto start = std::chrono::steady_clock::now();
  step();
  const auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(stop - start).count();
}

/// Median of `samples`; for an even count the mean of the middle two.
inline double Median(std::vector<double> samples)
{
  if (samples.empty())
  {
    return 0.0;
  }
  std::sort(samples.begin(), samples.end());
  const std::size_t middle = samples.size() / 2;
  return samples.size() % 2 ? samples[middle] : 0.5 * (samples[middle - 1] + samples[middle]);
}

/// A named step measured in rounds together with others, so that slow
/// drifts of the machine spread over all steps alike.
struct TimedStep
{
  const char* Name;
  std::function<void()> Run;
  std::function<void()> Prepare;
  std::vector<double> Samples;
};

/// Run every step once per round, `rounds` times, collecting samples.
inline void RunInRounds(std::vector<TimedStep>& steps, int rounds)
{
  for (int r = 0; r < rounds; ++r)
  {
    for (TimedStep& step : steps)
    {
      step.Samples.push_back(TimeOnce(step.Run, step.Prepare));
    }
  }
}

/// Rounds for steps taking about `secondsPerRound` together: enough for a
/// stable median on a busy machine, fewer when a round is slow.
inline int RoundsFor(double secondsPerRound)
{
  if (secondsPerRound > 5.0)
  {
    return 3;
  }
  if (secondsPerRound > 1.0)
  {
    return 5;
  }
  if (secondsPerRound > 0.3)
  {
    return 7;
  }
  return std::min(25, std::max(9, static_cast<int>(2.0 / std::max(secondsPerRound, 1e-6))));
}

} // namespace bench

#endif
