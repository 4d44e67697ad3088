#pragma once
// The framework's markers in the preferences store: whether the user has
// accepted the agreement and whether feedback has been sent. Every operation
// switches the store to enciphered saving first.

#include <QString>

namespace FWSPrefs {

inline const QString EulaKey = QStringLiteral("Eula");
inline const QString FeedbackKey = QStringLiteral("Feedback");

// True once the server has answered this run's computer-information call;
// lives only for the run and is never stored.
extern bool IsComputerInformationCreated;

void Initialize();
void MarkEulaAgreed();
bool IsEulaAccepted();
void MarkFeedbackSent();
bool IsFeedbackSubmitted();

// Back to the state of a fresh run (tests).
void ResetForNewRun();

} // namespace FWSPrefs
