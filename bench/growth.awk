# The growth table, from bench/run's samples: one line "L I KIND VALUE GROUP" each, for a
# launcher of L MiB and four images of I MiB. KIND is durable, direct, inprocess (install
# times in ms), lines (Verif.exe's time from its debug line at the tick to the update's
# result line, with that update), small-lines (the same with a stub-sized update in the same
# group), verif (Verif.exe's window-to-dialog time with that update) or small (the same with
# the stub-sized update). Verif.exe's install is lines less small-lines, and (the older
# figure, kept for information) verif less small. The target is judged on the first.
# Variables: title, the name of what is measured; prefix, put before verif, lines,
# inprocess, small and small-lines to read another build's figures (vs- for the commit
# bench/run compares with).
# Usage: awk -v title=NAME [-v prefix=vs-] -f bench/stats.awk -f bench/growth.awk GROWTH
{
    cell = $1 " " $2
    if (!(cell in seen)) {
        seen[cell] = 1
        cells[++count] = cell
    }
    sample[cell " " $3 " " $5] = $4
    groups[cell " " $5] = 1
}
function spread_of(text,    list, n) {
    n = sorted_list(text, list)
    return n == 0 ? "-" : sprintf("%.0f-%.0f", list[1], list[n])
}
# value(cell, kind, group): the figure of kind in that group, "" when it is missing.
function value(cell, kind, group,    key, big, small) {
    if (kind == "verif" || kind == "lines") {
        big = cell " " prefix kind " " group
        small = cell " " prefix (kind == "verif" ? "small " : "small-lines ") group
        if (!(big in sample) || !(small in sample)) return ""
        return sample[big] - sample[small]
    }
    if (kind == "inprocess") kind = prefix kind
    key = cell " " kind " " group
    return key in sample ? sample[key] : ""
}
# figures(cell, kind): the figures of kind over the cell's groups into all[kind], and their
# ratios to the durable copy of the same group into ratios[kind].
function figures(cell, kind,    key, group, v, d) {
    all[kind] = ""; ratios[kind] = ""
    for (key in groups) {
        if (index(key, cell " ") != 1) continue
        group = substr(key, length(cell) + 2)
        v = value(cell, kind, group)
        if (v == "") continue
        all[kind] = all[kind] " " v
        d = value(cell, "durable", group)
        if (d != "" && d != 0) ratios[kind] = ratios[kind] " " v / d
    }
}
function fmt(v, format) { return v == "" ? "-" : sprintf(format, v) }
END {
    if (count == 0) exit
    printf "# growth, %s: install (ms), medians with min-max; ratios: medians of each run's over the durable copy in the same run\n", title
    printf "%8s %7s  %18s %8s  %18s %6s  %18s %6s  %18s %6s  %-14s %s\n", "launcher", "images", "durable copy", "dd", "in Verif.exe", "ratio", "window to dialog", "ratio", "in-process", "ratio", "target", "result"
    printf "%8s %7s  %18s %8s  %18s %6s  %18s %6s\n", "MiB", "4 x MiB", "", "direct", "tick to result", "", "(info)", ""
    for (c = 1; c <= count; c++) {
        cell = cells[c]
        split(cell, size, " ")
        figures(cell, "durable"); figures(cell, "direct"); figures(cell, "lines"); figures(cell, "verif"); figures(cell, "inprocess")
        judged = median_of(ratios["lines"])
        printf "%8d %7d  %9s %8s %8s  %9s %8s %6s  %9s %8s %6s  %9s %8s %6s  %-14s %s\n", size[1], size[2],
            fmt(median_of(all["durable"]), "%.1f"), spread_of(all["durable"]),
            fmt(median_of(all["direct"]), "%.1f"),
            fmt(median_of(all["lines"]), "%.1f"), spread_of(all["lines"]), fmt(judged, "%.2f"),
            fmt(median_of(all["verif"]), "%.1f"), spread_of(all["verif"]), fmt(median_of(ratios["verif"]), "%.2f"),
            fmt(median_of(all["inprocess"]), "%.1f"), spread_of(all["inprocess"]), fmt(median_of(ratios["inprocess"]), "%.2f"),
            "ratio <= 1.10", judged == "" ? "no data" : judged <= 1.10 ? "met" : "missed"
    }
}
