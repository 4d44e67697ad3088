/*
 * Only stores the toolbar in a QPointer, which becomes null once that toolbar is destroyed.
 */
#include "FlexibleSpaceToolbar.h"

#include "MainWindowFWSToolbar.h"

FlexibleSpaceToolbar::FlexibleSpaceToolbar(MainWindowFWSToolbar* toolbar) : mToolbar(toolbar) {}
