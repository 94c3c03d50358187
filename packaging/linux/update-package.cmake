# Run by the update-package target (cmake -P): packs the bundle folder BUNDLE (as an install laid
# it out) into OUT_DIR/NAME.tar.gz, signs it with minisign under the trusted comment the shell
# checks, and writes the manifest to publish beside it as OUT_DIR/NAME.json.
cmake_minimum_required(VERSION 3.25)
foreach(var BUNDLE OUT_DIR NAME VERSION TRUSTED_COMMENT PLATFORM_KEY BASE_URL TAR)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "update-package: ${var} is not set")
  endif()
endforeach()
if("${KEY}" STREQUAL "")
  message(FATAL_ERROR "update-package: a release signs with its own key: "
                      "-DMORVESSIN_SIGNING_KEY=<minisign secret key file>")
endif()
if("${MINISIGN}" STREQUAL "" OR NOT EXISTS "${MINISIGN}")
  message(FATAL_ERROR "update-package: minisign is needed (Debian package minisign)")
endif()
if(NOT EXISTS "${BUNDLE}/morvessin-bundle.json")
  message(FATAL_ERROR "update-package: ${BUNDLE} holds no bundle marker")
endif()

set(package "${OUT_DIR}/${NAME}.tar.gz")
set(signature "${package}.minisig")
set(manifest "${OUT_DIR}/${NAME}.json")
file(REMOVE "${package}" "${signature}" "${manifest}")

# Entries relative to the bundle's root, in a fixed order and with no owner names, so that the
# same bundle gives the same package.
file(GLOB entries RELATIVE "${BUNDLE}" "${BUNDLE}/*")
list(SORT entries)
execute_process(
  COMMAND "${TAR}" --sort=name --owner=0 --group=0 --numeric-owner --format=gnu
          -czf "${package}" -C "${BUNDLE}" ${entries}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "update-package: tar failed (${status})")
endif()

execute_process(
  COMMAND "${MINISIGN}" -S -s "${KEY}" -m "${package}" -x "${signature}" -t "${TRUSTED_COMMENT}"
  INPUT_FILE /dev/null
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${package}" "${signature}")
  message(FATAL_ERROR "update-package: minisign could not sign with ${KEY} (${status})")
endif()

# The manifest's "signature" is the Base64 of the whole .minisig file.
execute_process(COMMAND base64 -w0 "${signature}" OUTPUT_VARIABLE signature_base64 RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "update-package: base64 failed (${status})")
endif()
string(TIMESTAMP pub_date "%Y-%m-%dT%H:%M:%SZ" UTC)
set(json "{}")
string(JSON json SET "${json}" version "\"${VERSION}\"")
string(JSON json SET "${json}" pub_date "\"${pub_date}\"")
string(JSON json SET "${json}" platforms "{}")
string(JSON json SET "${json}" platforms "${PLATFORM_KEY}" "{}")
string(JSON json SET "${json}" platforms "${PLATFORM_KEY}" url "\"${BASE_URL}/${NAME}.tar.gz\"")
string(JSON json SET "${json}" platforms "${PLATFORM_KEY}" signature "\"${signature_base64}\"")
file(WRITE "${manifest}" "${json}\n")
message(STATUS "update package: ${package}")
message(STATUS "signature:      ${signature}")
message(STATUS "manifest:       ${manifest}\n${json}")
