#!/usr/bin/python3
"""Groups a target's sources into batches for the batched build.

Two sources whose file-local names (anonymous namespaces, static functions and variables, macros) meet would not
compile in one batch, so they go into different ones. Sources are taken in order; each joins the first batch with
room and no shared file-local name.

    batches.py SIZE SOURCE...    prints one line per batch: the sources separated by commas
"""
import re
import sys

IDENT = re.compile(r"[A-Za-z_]\w*")
KEYWORDS = {
    "const", "constexpr", "static", "inline", "struct", "class", "enum", "union", "using", "typedef", "template",
    "typename", "namespace", "return", "if", "for", "while", "switch", "case", "default", "sizeof", "void", "int",
    "unsigned", "signed", "char", "short", "long", "float", "double", "bool", "auto", "operator", "noexcept",
    "override", "final", "virtual", "explicit", "extern", "thread_local", "mutable", "volatile", "std", "public",
    "private", "protected", "true", "false", "nullptr", "decltype", "alignas", "friend", "else", "do", "new",
    "delete", "this", "throw", "try", "catch", "size_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t", "int8_t",
    "int16_t", "int32_t", "int64_t", "constinit", "consteval", "concept", "requires", "static_assert",
}


def strip(text):
    """The text without comments, string and character literals (kept as empty quotes)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if m:
                end = text.find(")" + m.group(1) + '"', i)
                i = n if end < 0 else end + len(m.group(1)) + 2
                out.append('""')
            else:
                out.append(c)
                i += 1
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append(c + c)
        else:
            out.append(c)
            i += 1
    return "".join(out)


# Defined for every source by the build, so a source's own definition of it is the same one.
GLOBAL_MACROS = {"IMGUI_DEFINE_MATH_OPERATORS"}


def leads_with_define(text):
    """Whether the (stripped) source defines a macro before its first include (it must come first in its batch)."""
    for m in re.finditer(r"^\s*#\s*(define|include)\s+(\w*)", text, re.M):
        if m.group(1) == "include":
            return False
        if m.group(2) not in GLOBAL_MACROS:
            return True
    return False


def closes_batch(text):
    """Whether the source includes headers whose macros (X11's None, Success, Bool...) would break the sources
    after it: it must come last in its batch."""
    return re.search(r"^\s*#\s*include\s*<X11/", text, re.M) is not None


def local_names(text):
    """Names a (stripped) source defines for itself alone: declarations at the top level of anonymous namespaces,
    static functions and variables at namespace scope, and macros."""
    names = set(re.findall(r"^\s*#\s*define\s+(\w+)", text, re.M)) - GLOBAL_MACROS
    # A `using namespace` at file scope brings in names that can clash with, or make ambiguous, the names a later
    # file of the batch uses: only files with the same directives share a batch.
    directives = sorted(set(re.findall(r"^using\s+namespace\s+([\w:]+)\s*;", text, re.M)))
    names.add("using:" + ",".join(directives))
    text = re.sub(r"^\s*#.*$", "", text, flags=re.M)
    # Walk the braces: a stack of scopes, each 'anon', 'ns' (named namespace) or 'block'.
    stack = []
    statement = []
    tokens = re.finditer(r"namespace\s*\{|namespace\s+[\w:]+\s*\{|[{};]|(?:(?!\bnamespace\b)[^{};])+|namespace", text)
    for tok in tokens:
        t = tok.group(0)
        if t.startswith("namespace") and t.endswith("{"):
            stack.append("anon" if re.fullmatch(r"namespace\s*\{", t) else "ns")
            statement = []
        elif t in ("{", ";"):
            scope = stack[-1] if stack else "ns"
            if scope in ("anon", "ns"):
                collect("".join(statement), scope, names)
            if t == "{":
                stack.append("block")
            statement = []
        elif t == "}":
            if stack:
                stack.pop()
            statement = []
        else:
            statement.append(t)
    return names


def collect(head, scope, names):
    """Adds the name a namespace-scope declaration `head` introduces, if it is file-local."""
    # Attributes come before what they declare: `[[maybe_unused]] static const bool registered = ...;`.
    head = re.sub(r"^(?:\[\[.*?\]\]\s*)+", "", head.strip(), flags=re.S)
    if not head or head.startswith(("extern", "template <>", "friend")):
        if scope != "anon":
            return
    # Aliases at namespace scope are the file's own in practice; the same alias of the same thing may repeat.
    m = re.match(r"(?:using|namespace)\s+(\w+)\s*=\s*(.*)$", head, re.S)
    if m:
        names.add("=" + m.group(1) + "=" + re.sub(r"\s+", "", m.group(2)))
        return
    local = scope == "anon" or re.match(r"(inline\s+)?static\b", head) is not None
    if not local:
        return
    m = re.match(r"(?:template\s*<.*?>\s*)?(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)", head, re.S)
    if m:
        names.add(m.group(1))
        return
    m = re.match(r"using\s+(\w+)\s*=", head)
    if m:
        names.add(m.group(1))
        return
    # A function or variable: the last identifier before '(' , '=', '[' or '{', or at the end.
    cut = re.split(r"[(=\[]", head, maxsplit=1)[0]
    ids = [x for x in IDENT.findall(cut) if x not in KEYWORDS]
    # A macro's use (TEST, TEST_F) declares nothing of the file's own.
    if ids and not re.match(r"\s*[A-Z][A-Z0-9_]*\s*\(", head):
        names.add(ids[-1])
    # More declarators in one declaration: `constexpr int W = 64, H = 64;`
    if not head.rstrip().endswith(")"):
        names.update(re.findall(r",\s*([A-Za-z_]\w*)\s*=", head))


def identifiers(text):
    """The unqualified names a (stripped) source uses (members after '.', '->' and names after '::' cannot meet
    another file's own names)."""
    return set(re.findall(r"(?<![\w.>:])(?<!::)([A-Za-z_]\w*)", text)) - KEYWORDS


def split(names):
    """Plain file-local names, and aliases as name -> what they stand for."""
    plain, aliases = set(), {}
    for n in names:
        if n.startswith("using:"):
            aliases["using namespace"] = n
        elif n.startswith("="):
            _, name, target = n.split("=", 2)
            aliases[name] = target
        else:
            plain.add(n)
    return plain, aliases


def clash(a, b):
    """Whether sources (or batches) a and b, each (plain names, aliases, identifiers used), may not share a batch."""
    plain_a, aliases_a, used_a = a
    plain_b, aliases_b, used_b = b
    if plain_a & (plain_b | used_b) or plain_b & used_a:
        return True
    for one, other, other_used in ((aliases_a, aliases_b, used_b), (aliases_b, aliases_a, used_a)):
        for name, target in one.items():
            if name in other:
                if other[name] != target:
                    return True
            elif name == "using namespace":
                continue
            elif name in other_used:
                return True
    return False


def main():
    size = int(sys.argv[1])
    # Each batch: its sources, their file-local names and every identifier they use. A source joins a batch when
    # neither side's file-local names appear in the other's code: a name of one file's own could otherwise clash
    # with, or hide, a name the other declares or uses.
    batches = []
    for src in sys.argv[2:]:
        try:
            raw = open(src, encoding="utf-8", errors="replace").read()
        except OSError:
            raw = ""
        text = strip(raw)
        plain, aliases = split(local_names(text))
        mine = (plain, aliases, identifiers(text))
        # A source that must end its batch fills the rest of it with empty places.
        padding = [None] * (size if closes_batch(raw) else 0)
        for files, theirs in ([] if leads_with_define(text) else batches):
            if len(files) < size and not clash(mine, theirs):
                files.append(src)
                files.extend(padding)
                theirs[0].update(plain)
                theirs[1].update(aliases)
                theirs[2].update(mine[2])
                break
        else:
            batches.append(([src] + padding, (set(plain), dict(aliases), set(mine[2]))))
    for files, _ in batches:
        print(",".join(f for f in files if f))


if __name__ == "__main__":
    main()
