#pragma once
// The application's compiled-in identity.

namespace varnel {

inline constexpr const char* kAppName = "Varnel";
inline constexpr const char* kAppVersion = "1.1.1";
// Names the per-user application-data folder.
inline constexpr const char* kAppIdentifier = "com.varnel.app";

}  // namespace varnel
