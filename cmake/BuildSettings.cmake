# Settings of the build, written into a generated header (build_settings.h).
set(TOLV_BUILD_NUMBER 38 CACHE STRING "Running build number")
set(TOLV_VERSION "1.0.38" CACHE STRING "Version text")
set(TOLV_FUNCTIONS_REGION "europe-west8" CACHE STRING "Region of the callable functions")
set(TOLV_CLOUD_PROJECT_ID "tolv-pos-demo" CACHE STRING "Cloud project id")
set(TOLV_CLOUD_API_KEY "" CACHE STRING "Cloud API key (deployment secret, empty by default)")
set(TOLV_CLOUD_APP_ID "" CACHE STRING "Cloud app id")
set(TOLV_CLOUD_MESSAGING_SENDER_ID "" CACHE STRING "Cloud messaging sender id")
set(TOLV_CLOUD_AUTH_DOMAIN "" CACHE STRING "Cloud authentication domain")
set(TOLV_CLOUD_STORAGE_BUCKET "" CACHE STRING "Cloud storage bucket")
set(TOLV_CLOUD_MEASUREMENT_ID "" CACHE STRING "Cloud measurement id")
set(TOLV_FUNCTIONS_DOMAIN "cloudfunctions.net" CACHE STRING "Domain of the callable-function hosts")
set(TOLV_UPDATE_MANIFEST_URL "" CACHE STRING "Location of the desktop update manifest")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)
# The running build as the install folder records it; the self-update reads it back.
file(CONFIGURE OUTPUT ${TOLV_DATA_DIR}/build.json
  CONTENT "{\"build\": @TOLV_BUILD_NUMBER@, \"version\": \"@TOLV_VERSION@\"}\n" @ONLY)
