#include <QCoreApplication>

int RunObserverCoreTest(int argc, char** argv);
int RunVolumeWatcherTest(int argc, char** argv);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int failed = RunObserverCoreTest(argc, argv);
  failed += RunVolumeWatcherTest(argc, argv);
  return failed;
}
