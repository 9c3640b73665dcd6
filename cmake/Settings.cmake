# The six fixed settings of the program. They are chosen when the build is
# configured (for instance -DTOLLIMER_AVATAR_HOST=127.0.0.1:8080 to point the
# program at a local server) and compiled in; nothing reads them at run time.
set(TOLLIMER_AVATAR_HOST "q.qlogo.cn" CACHE STRING "Host (and optional :port) of the avatar image service")
set(TOLLIMER_PORTRAIT_HOST "r.qzone.qq.com" CACHE STRING "Host (and optional :port) of the portrait service")
set(TOLLIMER_CONTACT_WEBSITE "www.qq.com" CACHE STRING "Web site host carried in the add-contact address")
set(TOLLIMER_MAKER_SITE "http://www.skellaby.example/" CACHE STRING "Target of the maker's link box")
set(TOLLIMER_AUTHOR_CHAT "http://wpa.qq.com/msgrd?v=3&uin=10000&site=qq&menu=yes" CACHE STRING "Target of the add-author link box")
set(TOLLIMER_GROUP_JOIN "http://shang.qq.com/wpa/qunwpa?idkey=0000000000000000000000000000000000000000000000000000000000000000" CACHE STRING "Target of the join-group link box")

# The values become C string literals.
function(tollimer_c_literal out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()
foreach(name AVATAR_HOST PORTRAIT_HOST CONTACT_WEBSITE MAKER_SITE AUTHOR_CHAT GROUP_JOIN)
  tollimer_c_literal(TOLLIMER_${name}_LITERAL "${TOLLIMER_${name}}")
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/logic/settings.h.in ${CMAKE_BINARY_DIR}/generated/settings.h @ONLY)
