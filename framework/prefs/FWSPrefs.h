#pragma once
// The framework's markers in the preferences store: whether the user has
// accepted the agreement and whether feedback has been sent. Every operation
// switches the store to enciphered saving first.

#include <QString>
#include <functional>

namespace FWSPrefs {

inline const QString EulaKey = QStringLiteral("Eula");
inline const QString FeedbackKey = QStringLiteral("Feedback");

// True once the server has answered this run's computer-information call;
// lives only for the run and is never stored.
extern bool IsComputerInformationCreated;

// Where Initialize takes the application's cipher seed from (its
// ProgramEncryptionSeed); without a source, or when it answers empty, the seed
// of the settings entry is used.
void SetProgramEncryptionSeedSource(std::function<QString()> source);

void Initialize();
void MarkEulaAgreed();
bool IsEulaAccepted();
void MarkFeedbackSent();
bool IsFeedbackSubmitted();

// Back to the state of a fresh run (tests).
void ResetForNewRun();

} // namespace FWSPrefs
