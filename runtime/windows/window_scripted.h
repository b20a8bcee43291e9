// The scripted backend of windows: the steps of the UI script (ui_script.h) act as the user.
// While a dialog waits for an event, the window takes the next step, checks that it fits what
// the window shows (a control of that name, of a kind that takes the action, usable, a row
// that exists), applies it as a user would (typing, pressing, choosing, clicking rows, keys,
// scrolling, dragging the thumb, the timer, closing), and so produces the same events as the
// Qt backend. The step `idle` lets the idle watch's period pass (idle_watch.h): its action runs
// there, on top of the window. The verbs and their events are documented in docs/ui-script.md.
//
// Recorded: kind "window" with name, title and event (open, close); kind "menu" with items and
// the item chosen; kind "beep"; kind "idle" with the window and whether a watch was armed. What a
// step types into or expects of a masked entry, and a masked entry's value, show as asterisks in
// every failure message.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "runtime/windows/window.h"

namespace warden::runtime {

// The height of one list row, and of one heading row, in dialog units, from which a scripted
// list derives its page size.
inline constexpr int kScriptedListRowHeight = 10;

std::unique_ptr<WindowView> makeScriptedWindowView(Window& window);

// For tests that act between the steps of a script (another program changing the tables while
// a dialog waits, say): `hook` runs each time a scripted window is about to take a step; when
// it leaves the window with an event queued (or closed), no step is taken that time. An empty
// hook removes it.
void setScriptedWaitHook(std::function<void(Window&)> hook);

// The page size of a list of that definition and state as the scripted backend shows it.
int scriptedPageSize(const ControlDefinition& definition, const ControlState& state);

}  // namespace warden::runtime
