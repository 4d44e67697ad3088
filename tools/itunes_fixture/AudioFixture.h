#pragma once
// Test audio made at run time: WAV files from make_audio.py (Python's wave
// module), FLAC and MP3 copies by the flac and sox programs.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace AudioFixture {

// Runs `program` to its end; false with `error` set when it cannot be started
// or fails.
bool Run(const QString& program, const QStringList& arguments, QString* error);

// Tones whose levels change every quarter second; the same seed gives the same file.
bool MakeWav(const QString& path, double seconds, int seed, QString* error, int rate = 44100,
             int channels = 2);
bool ToFlac(const QString& wav, const QString& flac, QString* error);
bool ToMp3(const QString& wav, const QString& mp3, QString* error);

// `size` bytes of seeded noise: no sound a decoder finds, and the same bytes on every run.
QByteArray Noise(int size, quint32 seed);

// "file://localhost" and the percent-encoded path, as the library file writes it.
QString FileUrl(const QString& path);

} // namespace AudioFixture
