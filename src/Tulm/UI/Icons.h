#pragma once

// The icons the program shows, by name. Each is one glyph of the icon font: Remix Icon (npm package remixicon),
// and Material Icons (fonts-material-design-icons-iconfont) where Remix Icon has no glyph. The UI merges exactly
// these glyphs into its text faces and the draw lists' icon font "::remixicon" carries them all, so a name here is
// the only place a code point is written; labels use the names, which are UTF-8 text (Icons::Layer).

namespace Tulm::Icons {

// X(name, code point): the one table.
#define TULM_ICONS(X)                                                                                                  \
    /* Actions */                                                                                                      \
    X(Add, 0xEA13)            /* Remix Icon add-line */                                                                \
    X(Delete, 0xEC2A)         /* Remix Icon delete-bin-line */                                                         \
    X(Remove, 0xEB97)         /* Remix Icon close-circle-line */                                                       \
    X(Cancel, 0xEB99)         /* Remix Icon close-line */                                                              \
    X(Confirm, 0xEB7B)        /* Remix Icon check-line */                                                              \
    X(Save, 0xF0B1)           /* Remix Icon save-3-line */                                                             \
    X(Edit, 0xEC86)           /* Remix Icon edit-line */                                                               \
    X(Copy, 0xECD5)           /* Remix Icon file-copy-line */                                                          \
    X(Paste, 0xEB91)          /* Remix Icon clipboard-line */                                                          \
    X(Search, 0xF0D1)         /* Remix Icon search-line */                                                             \
    X(Refresh, 0xF064)        /* Remix Icon refresh-line */                                                            \
    X(Help, 0xF045)           /* Remix Icon question-line */                                                           \
    X(DragHandle, 0xF38F)     /* Remix Icon draggable */                                                               \
    X(Select, 0xEB89)         /* Remix Icon checkbox-multiple-line */                                                  \
    X(MoveTo, 0xED7E)         /* Remix Icon folder-transfer-line */                                                    \
    X(Import, 0xF446)         /* Remix Icon import-line */                                                             \
    X(ImportFolder, 0xED60)   /* Remix Icon folder-download-line */                                                    \
    X(Export, 0xF436)         /* Remix Icon export-line */                                                             \
    X(ImportTemplate, 0xECC9) /* Remix Icon file-add-line */                                                           \
    X(Update, 0xEC58)         /* Remix Icon download-cloud-line */                                                     \
    X(Upload, 0xF24C)         /* Remix Icon upload-cloud-2-line */                                                     \
    X(Download, 0xEC56)       /* Remix Icon download-cloud-2-line */                                                   \
    X(OpenSource, 0xEFB3)     /* Remix Icon open-source-line */                                                        \
    X(Bookmark, 0xF18B)       /* Remix Icon star-line */                                                               \
    X(Bookmarked, 0xF186)     /* Remix Icon star-fill */                                                               \
    X(History, 0xEE17)        /* Remix Icon history-line */                                                            \
    X(Category, 0xF023)       /* Remix Icon price-tag-3-line */                                                        \
    /* Messages */                                                                                                     \
    X(Debug, 0xEB07)   /* Remix Icon bug-line */                                                                       \
    X(Info, 0xEE59)    /* Remix Icon information-line */                                                               \
    X(Success, 0xEB81) /* Remix Icon checkbox-circle-line */                                                           \
    X(Warning, 0xECA1) /* Remix Icon error-warning-line */                                                             \
    X(Error, 0xF169)   /* Remix Icon spam-2-line */                                                                    \
    /* Visibility, layers, windows */                                                                                  \
    X(Visible, 0xECB5)         /* Remix Icon eye-line */                                                               \
    X(Hidden, 0xECB7)          /* Remix Icon eye-off-line */                                                           \
    X(Colour, 0xEFC5)          /* Remix Icon palette-line */                                                           \
    X(Layer, 0xF181)           /* Remix Icon stack-line */                                                             \
    X(HierarchyWindow, 0xEF90) /* Remix Icon node-tree */                                                              \
    X(TableWindow, 0xF1DE)     /* Remix Icon table-line */                                                             \
    X(MessageWindow, 0xEF44)   /* Remix Icon message-2-line */                                                         \
    X(AssetWindow, 0xEA46)     /* Remix Icon archive-drawer-line */                                                    \
    X(ListView, 0xEEBE)        /* Remix Icon list-unordered */                                                         \
    X(GridView, 0xEE90)        /* Remix Icon layout-grid-line */                                                       \
    X(Folder, 0xED6A)          /* Remix Icon folder-line */                                                            \
    X(FolderOpen, 0xED70)      /* Remix Icon folder-open-line */                                                       \
    X(File, 0xECEB)            /* Remix Icon file-line */                                                              \
    /* Select-all box */                                                                                               \
    X(CheckboxNone, 0xEB7F) /* Remix Icon checkbox-blank-line */                                                       \
    X(CheckboxAll, 0xEB85)  /* Remix Icon checkbox-line */                                                             \
    X(CheckboxSome, 0xEB84) /* Remix Icon checkbox-indeterminate-line */                                               \
    /* View layouts */                                                                                                 \
    X(LayoutPerspective, 0xF2F5) /* Remix Icon box-3-line */                                                           \
    X(LayoutTop, 0xEEA1)         /* Remix Icon layout-top-line */                                                      \
    X(LayoutTwo, 0xEE8D)         /* Remix Icon layout-column-line */                                                   \
    X(LayoutThree, 0xEE94)       /* Remix Icon layout-left-line */                                                     \
    X(LayoutFour, 0xF4EE)        /* Remix Icon layout-grid-2-line */                                                   \
    /* Modes */                                                                                                        \
    X(NavigationMode, 0xEC0A)       /* Remix Icon cursor-line */                                                       \
    X(ShapeDrawingMode, 0xEFDE)     /* Remix Icon pen-nib-line */                                                      \
    X(RectangleDrawingMode, 0xF3D6) /* Remix Icon rectangle-line */                                                    \
    X(EllipseDrawingMode, 0xF3C1)   /* Remix Icon circle-line */                                                       \
    X(ShapeStampingMode, 0xE982)    /* Material Icons approval */                                                      \
    X(ShapeEditingMode, 0xF0F2)     /* Remix Icon shape-line */                                                        \
    X(POIStampingMode, 0xEF12)      /* Remix Icon map-pin-add-line */                                                  \
    X(GraphDrawingMode, 0xF0FE)     /* Remix Icon share-line */                                                        \
    X(LabelingMode, 0xF025)         /* Remix Icon price-tag-line */                                                    \
    /* Toggles */                                                                                                      \
    X(LayerLock, 0xEECE)        /* Remix Icon lock-line */                                                             \
    X(StageLock, 0xEECC)        /* Remix Icon lock-2-line */                                                           \
    X(AutoFocus, 0xED4C)        /* Remix Icon focus-3-line */                                                          \
    X(MeasuringHelper, 0xF0A3)  /* Remix Icon ruler-line */                                                            \
    X(Tilemap, 0xEF06)          /* Remix Icon map-2-line */                                                            \
    X(CoordinateSystem, 0xEDCF) /* Remix Icon global-line */                                                           \
    X(Coordinates2D, 0xF3DC)    /* Remix Icon square-line */                                                           \
    X(Coordinates3D, 0xF2F5)    /* Remix Icon box-3-line */                                                            \
    /* Camera */                                                                                                       \
    X(Camera, 0xEB31)        /* Remix Icon camera-line */                                                              \
    X(ResetRotation, 0xEA3C) /* Remix Icon anticlockwise-line */                                                       \
    X(JumpTo, 0xF3B4)        /* Remix Icon crosshair-line */                                                           \
    /* Asset, item and layer types */                                                                                  \
    X(Texture, 0xEE4B)     /* Remix Icon image-line */                                                                 \
    X(Lighting, 0xF1BF)    /* Remix Icon sun-line */                                                                   \
    X(Model, 0xF2F5)       /* Remix Icon box-3-line */                                                                 \
    X(PointCloud, 0xEB03)  /* Remix Icon bubble-chart-line */                                                          \
    X(StreetView, 0xE56E)  /* Material Icons streetview */                                                             \
    X(VectorMap, 0xF08E)   /* Remix Icon road-map-line */                                                              \
    X(Audio, 0xEF83)       /* Remix Icon music-2-line */                                                               \
    X(Video, 0xED21)       /* Remix Icon film-line */                                                                  \
    X(Atlas, 0xF443)       /* Remix Icon gallery-view */                                                               \
    X(HeightField, 0xEE7D) /* Remix Icon landscape-line */                                                             \
    X(Stage, 0xEB0F)       /* Remix Icon building-line */                                                              \
    X(Geometry, 0xF0F2)    /* Remix Icon shape-line */                                                                 \
    X(POI, 0xEF14)         /* Remix Icon map-pin-line */                                                               \
    X(GraphNode, 0xEDBF)   /* Remix Icon git-commit-line */                                                            \
    X(GraphEdge, 0xF09B)   /* Remix Icon route-line */                                                                 \
    X(Annotation, 0xF19B)  /* Remix Icon sticky-note-line */                                                           \
    X(StageGroup, 0xED8A)  /* Remix Icon folders-line */                                                               \
    X(Invalid, 0xED95)     /* Remix Icon forbid-line */                                                                \
    X(Course, 0xED91)      /* Remix Icon footprint-line */                                                             \
    X(InfoPanel, 0xF448)   /* Remix Icon information-2-line */                                                         \
    X(Tour, 0xEDE5)        /* Remix Icon guide-line */                                                                 \
    X(CustomRange, 0xF0F0) /* Remix Icon shape-2-line */                                                               \
    /* Route testing */                                                                                                \
    X(PathFindingMode, 0xEC34) /* Remix Icon direction-line */                                                         \
    X(RouteEndpoint, 0xEF09)   /* Remix Icon map-pin-2-fill */                                                         \
    X(RouteConnector, 0xF059)  /* Remix Icon record-circle-fill */                                                     \
    /* Link marks */                                                                                                   \
    X(Link, 0xEEB2)     /* Remix Icon link */                                                                          \
    X(Unlink, 0xEEB1)   /* Remix Icon link-unlink */                                                                   \
    X(Linkable, 0xEEAF) /* Remix Icon link-m */                                                                        \
    X(Linked, 0xEEB7)   /* Remix Icon links-fill */                                                                    \
    /* Joint directions */                                                                                             \
    X(ThisToOther, 0xEA6C) /* Remix Icon arrow-right-line */                                                           \
    X(OtherToThis, 0xEA60) /* Remix Icon arrow-left-line */                                                            \
    X(BothWays, 0xEA62)    /* Remix Icon arrow-left-right-line */                                                      \
    /* Shape and transform operations */                                                                               \
    X(Transform, 0xEC5E)           /* Remix Icon drag-drop-line */                                                     \
    X(Translate, 0xEC62)           /* Remix Icon drag-move-line */                                                     \
    X(Rotate, 0xEA3A)              /* Remix Icon anticlockwise-2-line */                                               \
    X(Pivot, 0xED4A)               /* Remix Icon focus-2-line */                                                       \
    X(Reorder, 0xEA74)             /* Remix Icon arrow-up-down-line */                                                 \
    X(Merge, 0xEDC1)               /* Remix Icon git-merge-line */                                                     \
    X(VertexAdd, 0xEA11)           /* Remix Icon add-circle-line */                                                    \
    X(VertexRemove, 0xEE57)        /* Remix Icon indeterminate-circle-line */                                          \
    X(VertexMove, 0xEC60)          /* Remix Icon drag-move-2-line */                                                   \
    X(BooleanOperation, 0xF3DA)    /* Remix Icon shapes-line */                                                        \
    X(Union, 0xEB87)               /* Remix Icon checkbox-multiple-blank-line */                                       \
    X(Intersection, 0xEBD4)        /* Remix Icon contrast-2-line */                                                    \
    X(Difference, 0xF1AF)          /* Remix Icon subtract-line */                                                      \
    X(SymmetricDifference, 0xEBDA) /* Remix Icon contrast-line */                                                      \
    X(AlignLeft, 0xF4BD)           /* Remix Icon align-item-left-line */                                               \
    X(AlignCenter, 0xF4BB)         /* Remix Icon align-item-horizontal-center-line */                                  \
    X(AlignRight, 0xF4BF)          /* Remix Icon align-item-right-line */                                              \
    X(AlignTop, 0xF4C1)            /* Remix Icon align-item-top-line */                                                \
    X(AlignMiddle, 0xF4C3)         /* Remix Icon align-item-vertical-center-line */                                    \
    X(AlignBottom, 0xF4B9)         /* Remix Icon align-item-bottom-line */                                             \
    X(Division, 0xF17A)            /* Remix Icon split-cells-horizontal */                                             \
    X(Buffer, 0xE22F)              /* Material Icons border_outer */                                                   \
    X(Cascade, 0xF180)             /* Remix Icon stack-fill */                                                         \
    X(Originate, 0xF3B2)           /* Remix Icon crosshair-2-line */                                                   \
    X(Flip, 0xF4D7)                /* Remix Icon flip-horizontal-line */                                               \
    X(Ungroup, 0xEDE3)             /* Remix Icon group-line */                                                         \
    X(Style, 0xEFC1)               /* Remix Icon paint-brush-line */                                                   \
    X(StylePreset, 0xEB01)         /* Remix Icon brush-line */                                                         \
    X(Randomize, 0xF124)           /* Remix Icon shuffle-line */                                                       \
    X(Plannable, 0xEA7C)           /* Remix Icon artboard-line */                                                      \
    /* State machines */                                                                                               \
    X(StateMachine, 0xED46) /* Remix Icon flow-chart */                                                                \
    X(State, 0xEB7D)        /* Remix Icon checkbox-blank-circle-line */                                                \
    X(Transition, 0xF0FD)   /* Remix Icon share-forward-line */                                                        \
    X(NewMachine, 0xEA0F)   /* Remix Icon add-box-line */                                                              \
    /* end */

namespace detail {
// A private-use code point as UTF-8 (three bytes) and its terminating zero.
struct Utf8 {
    char bytes[4];
};
constexpr Utf8 utf8(char32_t c) {
    return {{char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F)), 0}};
}
constexpr bool isPrivateUse(char32_t c) {
    return c >= 0xE000 && c <= 0xF8FF;
}
} // namespace detail

#define TULM_ICONS_TEXT(name, codePoint)                                                                               \
    static_assert(detail::isPrivateUse(codePoint), #name " is a private-use code point");                              \
    inline constexpr detail::Utf8 name##Utf8 = detail::utf8(codePoint);                                                \
    inline constexpr const char* name = name##Utf8.bytes;
TULM_ICONS(TULM_ICONS_TEXT)
#undef TULM_ICONS_TEXT

struct Named {
    const char* name;
    char32_t codePoint;
    const char* text;
};

#define TULM_ICONS_ENTRY(name, codePoint) {#name, codePoint, name},
// Every named icon, in the table's order.
inline constexpr Named kAll[] = {TULM_ICONS(TULM_ICONS_ENTRY)};
#undef TULM_ICONS_ENTRY

} // namespace Tulm::Icons
