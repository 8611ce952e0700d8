# The medians of bench/run's tables, for bench/table.awk and bench/growth.awk, which are
# given after it: awk -f bench/stats.awk -f bench/table.awk ...
# sorted_list TEXT LIST: the numbers in TEXT into LIST[1..n], ascending; returns n.
function sorted_list(text, list,    n, i, j, t) {
    n = split(text, list, " ")
    for (i = 2; i <= n; i++)
        for (j = i; j > 1 && list[j - 1] + 0 > list[j] + 0; j--) {
            t = list[j]; list[j] = list[j - 1]; list[j - 1] = t
        }
    return n
}
function median_of(text,    list, n) {
    n = sorted_list(text, list)
    if (n == 0) return ""
    return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
}
