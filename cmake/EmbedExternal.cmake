# Files of Debian's packages that the program carries inside itself.
# PROJ's coordinate database (proj-data): read from memory, so no PROJ data folder is needed at run time.
velmora_embed_external(/usr/share/proj/proj.db proj/proj.db)
# UI fonts (fonts-noto-core, fonts-roboto-unhinted): the text face and the Latin faces of the large sizes.
velmora_embed_external(/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf fonts/NotoSans-Regular.ttf)
velmora_embed_external(/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Thin.ttf fonts/Roboto-Thin.ttf)
velmora_embed_external(/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf fonts/Roboto-Bold.ttf)
# The CJK face (fonts-noto-cjk): the built-in mesh fonts and the UI's Hangul, kana and ideographs. The icon font
# (fonts-material-design-icons-iconfont): the UI's icons.
velmora_embed_external(/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc fonts/NotoSansCJK-Regular.ttc)
velmora_embed_external(/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf
    fonts/MaterialIcons-Regular.ttf)
# The Remix Icon font (npm package remixicon, installed into the build folder by scripts/install-icon-font.sh):
# the icon font "::remixicon" and the UI's second icon range. Checked against the pinned file's checksum
# (resources/remixicon/remixicon.ttf.sha256, which the install script checks too).
set(VELMORA_ICON_FONT "${CMAKE_BINARY_DIR}/npm/remixicon/node_modules/remixicon/fonts/remixicon.ttf"
    CACHE FILEPATH "The Remix Icon TrueType font the program embeds")
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../resources/remixicon/remixicon.ttf.sha256" icon_font_sha256 LIMIT_COUNT 1)
string(REGEX MATCH "^[0-9a-f]+" icon_font_sha256 "${icon_font_sha256}")
if(NOT EXISTS "${VELMORA_ICON_FONT}")
    message(FATAL_ERROR "The icon font ${VELMORA_ICON_FONT} is missing: run "
        "scripts/install-icon-font.sh ${CMAKE_BINARY_DIR}/npm/remixicon (scripts/test.sh and scripts/studio.sh do)")
endif()
file(SHA256 "${VELMORA_ICON_FONT}" icon_font_actual)
if(NOT icon_font_actual STREQUAL icon_font_sha256)
    message(FATAL_ERROR "The icon font ${VELMORA_ICON_FONT} is not the pinned remixicon 4.9.1 "
        "(SHA-256 ${icon_font_actual}): run scripts/install-icon-font.sh again")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VELMORA_ICON_FONT}")
velmora_embed_external("${VELMORA_ICON_FONT}" fonts/remixicon.ttf)
