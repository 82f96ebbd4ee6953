// Errors the X server reports about a request of the window's (a window of
// the window manager's that is gone by the time SDL asks about it: BadWindow,
// X_TranslateCoords, as full screen ends under openbox) must not end the
// process. Xlib's own handler, which SDL's calls on, prints the error and
// exits at once, with the run's files not yet written. Here the first such
// error is one line on standard error, the others are dropped, and the run
// goes on to its end.
#pragma once

namespace velmic {

// Installs the handler, before SDL starts (SDL's own handler then passes
// errors on to it); nothing where there is no Xlib. A lost connection to
// the X server is not such an error: Xlib still ends the process then.
void keep_x_errors_from_ending_the_run();

}  // namespace velmic
