#pragma once
// The program log's category for the music database reader.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMusicDb)
