// The cost of a yield that does not switch (decoders call one per pixel) and of
// one that does (a full trip through the event loop and back).

#include "Cooperative.h"
#include "Thread.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// Runs `body` on a fiber and drives the event loop until it ends.
void OnFiber(const std::function<void()>& body) {
  Thread thread(body);
  thread.Run();
  while (thread.IsRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void BM_YieldThatDoesNotSwitch(benchmark::State& state) {
  OnFiber([&] {
    for (auto _ : state) {
      for (int i = 0; i < 1000; ++i) platform::Yield();
    }
  });
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_YieldThatDoesNotSwitch);

void BM_YieldOutsideAFiber(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) platform::Yield();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_YieldOutsideAFiber);

void BM_YieldThatSwitches(benchmark::State& state) {
  OnFiber([&] {
    for (auto _ : state) platform::YieldToNextFiber();
  });
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_YieldThatSwitches);

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
