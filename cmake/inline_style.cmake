# The page with its style sheet inside it, so that nothing holds back its
# first paint, and the Content-Security-Policy allowing that style alone, by
# its SHA-256 in base64.
#   cmake -DPAGE=index.html -DSTYLE_FILE=flag.min.css -DOUTPUT=page/index.html -P inline_style.cmake
file(READ ${STYLE_FILE} style)
string(STRIP "${style}" style)
string(SHA256 hex "${style}")

set(alphabet ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/)
set(base64 "")
# Three bytes (six hex digits) make four characters; the 32 bytes end in two,
# padded to a last three with a zero byte, whose character gives way to "=".
string(APPEND hex 00)
foreach(start RANGE 0 60 6)
  string(SUBSTRING ${hex} ${start} 6 group)
  math(EXPR bits "0x${group}")
  foreach(shift 18 12 6 0)
    math(EXPR index "(${bits} >> ${shift}) & 63")
    string(SUBSTRING ${alphabet} ${index} 1 character)
    string(APPEND base64 ${character})
  endforeach()
endforeach()
string(REGEX REPLACE ".$" "=" base64 ${base64})

set(STYLE "${style}")
set(STYLE_HASH ${base64})
configure_file(${PAGE} ${OUTPUT} @ONLY)
