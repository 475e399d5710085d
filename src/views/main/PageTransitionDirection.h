#pragma once

namespace mosaro {

// The edge from which the next page slides in.
enum class PageTransitionDirection { leading, trailing };

} // namespace mosaro
