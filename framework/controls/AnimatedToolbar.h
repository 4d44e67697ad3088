#pragma once
// A busy indicator on toolbar items: while work runs an item's icon turns
// through registered frames and its caption says what is happening; when the
// work ends its resting icon comes back. One set of registrations for the whole
// process; an item's registrations go when the item is deleted.

#include "AnimatedToolbarTimer.h"

#include <QString>

namespace AnimatedToolbar {
using Frames = AnimatedToolbarTimer::Frames;

// Registers (again) the frames and the resting icon of `button`; a running
// animation keeps the frames it was started with.
void AddAnimation(ToolItem* button, const Frames& frames, std::shared_ptr<Picture> stopIcon);
// Starts turning a registered item (a new timer replaces a running one) and
// sets its caption, and its help tag when `helpTag` is not empty. Does nothing
// for an item that was never registered.
void StartAnimation(ToolItem* button, const QString& caption, const QString& helpTag);
// Stops the item, shows its resting icon, sets its caption (and a non-empty
// help tag). Does nothing for an unregistered item; raises OutOfBoundsException,
// before changing anything, for a registered one that is not turning.
void StopAnimation(ToolItem* button, const QString& caption, const QString& helpTag);
// The timer turning `button`, null when it rests.
AnimatedToolbarTimer* TimerOf(const ToolItem* button);
// Creates the module's tables when missing.
void Initialize();
} // namespace AnimatedToolbar
