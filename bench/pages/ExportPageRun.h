#pragma once
// The real export page, offscreen, through one copy of the device on a volume,
// with the event loop's beats recorded as the window's answers: a plain event
// loop runs a 5 ms timer while the page copies, and the time between two beats
// is a gap in which the window could not have answered.

#include <QString>
#include <functional>
#include <vector>

struct PageRun {
  double Seconds = -1;     // from loading the device to the result page; -1 when it never came
  double LongestGapMs = 0; // between two beats
  double MedianGapMs = 0;
  double StopMs = -1;       // from the Stop click to the result page
  std::vector<double> Gaps; // every gap between two beats, in order
  std::vector<double> Ends; // the time each gap ended, in ms from loading the device
};

// Loads the device on the volume at `tree` with `home` as the user's home,
// pushes its summary page, clicks "Copy To Hard Drive" and waits for the
// result page, clicking Stop after the first photo when asked. Timed like the
// headless exporter times itself: from loading the device to the result.
// `beat` is told as the event loop begins and at every beat, on the window's thread.
PageRun RunExportPage(const QString& tree, const QString& home, bool stop,
                      const std::function<void()>& beat = {});

// The 1-minute load average of the machine (/proc/loadavg); -1 when unknown.
double LoadAverage();
