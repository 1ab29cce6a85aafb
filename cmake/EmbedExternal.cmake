# Files of Debian's packages that the program carries inside itself.
# PROJ's coordinate database (proj-data): read from memory, so no PROJ data folder is needed at run time.
velmora_embed_external(/usr/share/proj/proj.db proj/proj.db)
