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
