# Remote endpoints of the application, chosen at build time.
#
# Every address the program may contact is one cache variable here and nowhere
# else; the defaults sit under the reserved domain varnel.example, which never
# resolves, so an unconfigured build talks to no one. Override at configure
# time, e.g. -DVARNEL_TELEMETRY_URL=https://telemetry.example.org/?
# The values land in the generated header endpoints.hpp (namespace
# varnel::endpoints); code that sends takes its address as a parameter and
# uses these only as defaults, so tests aim it at fakes on loopback.

set(VARNEL_TELEMETRY_URL "https://telemetry.varnel.example/?" CACHE STRING
    "Usage events, crash, error, sign-in and hand-history reports; ends in /?")
set(VARNEL_SESSION_UPLOAD_URL "https://sessions.varnel.example/?" CACHE STRING
    "Upload of the session counters; ends in /?")
set(VARNEL_VERSION_URL "https://version.varnel.example/" CACHE STRING
    "Latest and minimum versions (JSON); ends in /")
set(VARNEL_HAND_SERVICE_URL "https://hands.varnel.example/?" CACHE STRING
    "Trainer hands of solved spots; ends in /?")
set(VARNEL_COACH_URL "https://coach.varnel.example/" CACHE STRING
    "Coach explanations; ends in /")
set(VARNEL_IDENTITY_URL "https://auth.varnel.example" CACHE STRING
    "Identity provider: the accepted token issuer and the base of its key set; no trailing slash")
set(VARNEL_KEY_SET_URL "${VARNEL_IDENTITY_URL}/.well-known/jwks.json" CACHE STRING
    "Identity provider's key set (JSON Web Key Set) that sign-in tokens are verified against")
set(VARNEL_SIGNIN_URL "https://www.varnel.example/auth-callback" CACHE STRING
    "Sign-in page opened in the browser")
set(VARNEL_WEBSITE_HOST "www.varnel.example" CACHE STRING
    "Product web site, host without scheme (named in the update messages)")
set(VARNEL_LINK_HOSTS
    "code.varnel.example;donate.varnel.example;www.varnel.example;chat.varnel.example;video.varnel.example;clips.varnel.example"
    CACHE STRING "Hosts whose https:// links the page may open in the browser (list)")

# Not addresses of others, but chosen at build time the same way.
set(VARNEL_SIGNIN_CALLBACK_PORT 34521 CACHE STRING
    "Loopback port of the local sign-in server that the web site hands the token to")
set(VARNEL_TOKEN_FILE_KEY "qT7vW2mZ9kR4xN8pL3sH6dJ1" CACHE STRING
    "24 letters, digits or underscores XORed over the stored sign-in token; files written with one key read back only with it")
if(NOT VARNEL_TOKEN_FILE_KEY MATCHES "^[A-Za-z0-9_]+$" OR NOT VARNEL_TOKEN_FILE_KEY MATCHES "^........................$")
  message(FATAL_ERROR "VARNEL_TOKEN_FILE_KEY must be 24 letters, digits or underscores")
endif()
if(NOT VARNEL_SIGNIN_CALLBACK_PORT MATCHES "^[0-9]+$" OR VARNEL_SIGNIN_CALLBACK_PORT LESS 1 OR VARNEL_SIGNIN_CALLBACK_PORT GREATER 65535)
  message(FATAL_ERROR "VARNEL_SIGNIN_CALLBACK_PORT must be a port number")
endif()

set(VARNEL_LINK_HOSTS_CXX "")
foreach(host IN LISTS VARNEL_LINK_HOSTS)
  string(APPEND VARNEL_LINK_HOSTS_CXX "    \"${host}\",\n")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/endpoints.hpp.in
               ${PROJECT_BINARY_DIR}/src/base/endpoints.hpp @ONLY)
