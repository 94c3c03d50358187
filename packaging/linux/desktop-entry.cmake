# Runs at install time (install(CODE) includes it): writes the desktop entry whose Exec names
# the launcher under the prefix being installed to, which `cmake --install --prefix` may choose
# long after configuring. Expects VO_DESKTOP_TEMPLATE, VO_DESKTOP_OUT and the @-variables of the
# template; CMAKE_INSTALL_PREFIX is the install's own.
set(exec "${CMAKE_INSTALL_PREFIX}/bin/morvessin")
# An Exec argument with a reserved character is quoted, with ", `, $ and \ escaped inside the
# quotes; then the key file's own escape doubles every backslash, and % becomes %%.
if(exec MATCHES "[ \t\"'\\\\><~|&;$*?#()`=]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(VO_EXEC "${exec}")
configure_file("${VO_DESKTOP_TEMPLATE}" "${VO_DESKTOP_OUT}" @ONLY)
