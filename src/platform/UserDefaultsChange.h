#pragma once

// Every change of a user defaults value is announced on the default
// notification centre under this name, its key in the user info under
// "key" and the defaults file's path as the object, so that a view showing
// a setting follows it whoever writes it.

namespace mosaro {

inline constexpr const char* userDefaultsDidChangeNotification = "UserDefaultsDidChange";

} // namespace mosaro
