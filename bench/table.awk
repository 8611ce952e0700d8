# The benchmark's table, from bench/run's samples: one line "KIND FIGURE VALUE GROUP" each.
# Variables: vsize and bsize, the sizes in bytes of Verif.exe and of the baseline; vs, the
# name of the commit whose Verif.exe ran beside (kinds vs, vs-big, vs-small, vs-inprocess),
# empty when none did.
# Usage: awk -v vsize=N -v bsize=N [-v vs=NAME] -f bench/stats.awk -f bench/table.awk RESULTS
{
    values[$1 " " $2] = values[$1 " " $2] " " $3
    sample[$1 " " $2 " " $4] = $3
    groups[$4] = 1
}
function median(key) { return median_of(values[key]) }
function quartiles(key,    list, n) {
    n = sorted_list(values[key], list)
    if (n < 4) return "-"
    return sprintf("%.1f..%.1f", list[int(n / 4) + 1], list[n - int(n / 4)])
}
# The median over the groups of runs of A / B, both taken in the same group: the
# machine is alike for runs a few seconds apart, and noise shared by both cancels.
function paired(a, b, figure,    g, text) {
    text = ""
    for (g in groups)
        if ((a " " figure " " g) in sample && (b " " figure " " g) in sample && sample[b " " figure " " g] != 0)
            text = text " " sample[a " " figure " " g] / sample[b " " figure " " g]
    return median_of(text)
}
# The update as Verif.exe installs it, seen from outside: window to dialog with the
# big update, less the same with a stub-sized one, in the same group, over the baseline
# install of that group (kind "copy" or "durable").
# With kind "vs", the same of the compared commit's Verif.exe over this tree's, both end to
# end.
function paired_install(baseline, kind,    g, text, big, small, copy, vbig, vsmall, base) {
    text = ""
    if (kind == "") kind = "verif"
    for (g in groups) {
        big = kind "-big box-after-window " g; small = kind "-small box-after-window " g
        vbig = "verif-big box-after-window " g; vsmall = "verif-small box-after-window " g
        copy = baseline " install " g
        if (!(big in sample) || !(small in sample)) continue
        if (baseline == "verif") {
            if (vbig in sample && vsmall in sample && sample[vbig] != sample[vsmall])
                text = text " " (sample[vbig] - sample[vsmall]) / (sample[big] - sample[small])
        } else if (copy in sample && sample[copy] != 0)
            text = text " " (sample[big] - sample[small]) / sample[copy]
    }
    return median_of(text)
}
function fmt(v, unit) {
    if (v == "") return "-"
    return unit == "B" ? sprintf("%d", v) : unit == "KiB" ? sprintf("%.0f", v / 1024) : sprintf("%.1f", v)
}
function line(figure, a, b, ratio, target, result) {
    printf "%-34s %11s %11s %7s  %-14s %s\n", figure, a, b, ratio, target, result
}
# The largest of a figure's samples, against 250 ms: the worst run is what the user sees.
function silence_row(kind, figure,    list, n, worst) {
    n = sorted_list(values[kind " silence"], list)
    if (n == 0) {
        line(figure, "-", "-", "-", "<= 250 ms", "no data")
        return
    }
    worst = list[n]
    line(figure, sprintf("%.1f", worst), "-", "-", "<= 250 ms", worst <= 250 ? "met" : "missed")
}
function ratio_row(figure, a, b, r, unit, limit, target) {
    if (target == "") target = "ratio <= " limit
    if (a == "" || b == "" || r == "") {
        line(figure, fmt(a, unit), fmt(b, unit), "-", target, "no data")
        return
    }
    line(figure, fmt(a, unit), fmt(b, unit), sprintf("%.3f", r), target, limit == "" ? "" : r <= limit + 0 ? "met" : "missed")
}
END {
    line("figure", "Verif.exe", "baseline", "ratio", "target", "result")
    # 52 KiB, as the ctest entry verif_exe_size holds it.
    line("exe size (bytes)", vsize, bsize, sprintf("%.2f", vsize / bsize), "<= 53248 B", vsize <= 53248 ? "met" : "missed")
    ratio_row("window up (ms)", median("verif window"), median("base window"), paired("verif", "base", "window"), "ms", "1.10")
    ratio_row("whole run, no update (ms)", median("verif whole"), median("base whole"), paired("verif", "base", "whole"), "ms", "1.02")
    a = median("verif tick")
    line("tick accuracy (ms)", fmt(a, "ms"), fmt(median("base tick"), "ms"), "-", "<= 30 ms", a == "" ? "no data" : a <= 30 ? "met" : "missed")
    big = median("verif-big box-after-window"); small = median("verif-small box-after-window")
    # Against a careful install's floor: copy beside the target, flush, rename through.
    ratio_row("update install, Verif.exe (ms)", (big == "" || small == "") ? "" : big - small, median("durable install"), paired_install("durable"), "ms", "1.10")
    ratio_row("update install, in-process (ms)", median("inprocess install"), median("durable install"), paired("inprocess", "durable", "install"), "ms", "1.10")
    # The window's longest time without answering, window shown to launcher started.
    silence_row("silence-256", "silence, 256 MiB update (ms)")
    silence_row("silence-512", "silence, 512 MiB update (ms)")
    silence_row("silence-second", "silence, second start (ms)")
    ratio_row("peak working set (KiB)", median("verif ws"), median("base ws"), paired("verif", "base", "ws"), "KiB", "1.02")
    ratio_row("peak private bytes (KiB)", median("verif private"), median("base private"), paired("verif", "base", "private"), "KiB", "1.02")
    # Where the time goes: the same figures against variants of the baseline.
    ratio_row("window up vs baseline+app window", median("verif window"), median("base-app window"), paired("verif", "base-app", "window"), "ms", "", "info")
    ratio_row("window up vs baseline+app+label", median("verif window"), median("base-dressed window"), paired("verif", "base-dressed", "window"), "ms", "", "info")
    ratio_row("baseline whole run, launch/none", median("base whole"), median("base-nolaunch whole"), paired("base", "base-nolaunch", "whole"), "ms", "", "info")
    # Launcher started to process end, less the 500 ms pause: the way out.
    ratio_row("exit after the pause (ms)", median("verif exit"), median("base exit"), paired("verif", "base", "exit"), "ms", "", "info")
    ratio_row("start-up, in-process (ms)", median("startup-verif total"), median("startup-bare total"), paired("startup-verif", "startup-bare", "total"), "ms", "", "info")
    ratio_row("start-up, in-process, vs +owner", median("startup-verif total"), median("startup-owner total"), paired("startup-verif", "startup-owner", "total"), "ms", "", "info")
    # What durability costs: the same installs against copies that flush nothing.
    ratio_row("update install vs plain CopyFileA", (big == "" || small == "") ? "" : big - small, median("copy install"), paired_install("copy"), "ms", "", "info")
    ratio_row("in-process install vs CopyFileA", median("inprocess install"), median("copy install"), paired("inprocess", "copy", "install"), "ms", "", "info")
    printf "# ratios: medians of the ratios of runs taken side by side (a few seconds apart)\n"
    printf "# window up, quartiles (ms): Verif.exe %s, baseline %s, +app window %s, +app+label %s\n", quartiles("verif window"), quartiles("base window"), quartiles("base-app window"), quartiles("base-dressed window")
    printf "# start-up in-process, medians (ms): creation->main, setup, form, show:"
    printf " Verif.exe %s %s %s %s;", fmt(median("startup-verif main"), "ms"), fmt(median("startup-verif setup"), "ms"), fmt(median("startup-verif form"), "ms"), fmt(median("startup-verif show"), "ms")
    printf " bare %s %s %s %s;", fmt(median("startup-bare main"), "ms"), fmt(median("startup-bare setup"), "ms"), fmt(median("startup-bare form"), "ms"), fmt(median("startup-bare show"), "ms")
    printf " +owner %s %s %s %s\n", fmt(median("startup-owner main"), "ms"), fmt(median("startup-owner setup"), "ms"), fmt(median("startup-owner form"), "ms"), fmt(median("startup-owner show"), "ms")
    printf "# whole run, quartiles (ms): Verif.exe %s, baseline %s, baseline without launch %s\n", quartiles("verif whole"), quartiles("base whole"), quartiles("base-nolaunch whole")
    if (vs == "") exit
    # This tree's Verif.exe against the compared commit's, run in the same groups.
    printf "\n"
    line("figure", "this tree", "compared", "ratio", "", "")
    printf "# compared: %s\n", vs
    ratio_row("window up (ms)", median("verif window"), median("vs window"), paired("verif", "vs", "window"), "ms", "", "-")
    ratio_row("whole run, no update (ms)", median("verif whole"), median("vs whole"), paired("verif", "vs", "whole"), "ms", "", "-")
    line("tick accuracy (ms)", fmt(median("verif tick"), "ms"), fmt(median("vs tick"), "ms"), "-", "-", "")
    line("exit after the pause (ms)", fmt(median("verif exit"), "ms"), fmt(median("vs exit"), "ms"), "-", "-", "")
    vbig = median("vs-big box-after-window"); vsmall = median("vs-small box-after-window")
    ratio_row("update install, Verif.exe (ms)", (big == "" || small == "") ? "" : big - small, (vbig == "" || vsmall == "") ? "" : vbig - vsmall, paired_install("verif", "vs"), "ms", "", "-")
    ratio_row("update install, in-process (ms)", median("inprocess install"), median("vs-inprocess install"), paired("inprocess", "vs-inprocess", "install"), "ms", "", "-")
    ratio_row("peak working set (KiB)", median("verif ws"), median("vs ws"), paired("verif", "vs", "ws"), "KiB", "", "-")
    ratio_row("peak private bytes (KiB)", median("verif private"), median("vs private"), paired("verif", "vs", "private"), "KiB", "", "-")
}
