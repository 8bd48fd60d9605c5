"""Expected counts of trend and aging charts, computed from the history lines of a database.

Reads JSON on stdin: {"history": text of the sqlite3 shell (entity|line|timestamp|old state|
new state|severity|platform per line), "states": the record type's states in order, "cases":
[...]}; writes one block per case, each row "period|count|state[|legend]", a line "--" after each
block. Written from what the charts mean, not from the SQL that computes them.
"""
import calendar
import datetime
import json
import sys

FORM = "%Y-%m-%d %H:%M:%S"


def parse(text):
    text = text.strip()
    if len(text) == 10:
        return datetime.datetime.strptime(text, "%Y-%m-%d"), True
    return datetime.datetime.strptime(text, FORM), False


def add_months(moment, months):
    year, month = divmod(moment.month - 1 + months, 12)
    year += moment.year
    day = min(moment.day, calendar.monthrange(year, month + 1)[1])
    return moment.replace(year=year, month=month + 1, day=day)


def step(moment, unit, amount):
    if unit == "day":
        return moment + datetime.timedelta(days=amount)
    if unit == "week":
        return moment + datetime.timedelta(days=7 * amount)
    if unit == "month":
        return add_months(moment, amount)
    return add_months(moment, 12 * amount)


def chart_end(case):
    if case.get("end"):
        end, date_only = parse(case["end"])
        return end + (datetime.timedelta(days=1) if date_only else datetime.timedelta(seconds=1))
    return parse(case["now"])[0] + datetime.timedelta(seconds=1)


def records(history, case):
    """The lines of each record the query keeps, in line order, and its legend value."""
    lines = {}
    legend = {}
    for entity, line, stamp, old, new, severity, platform in history:
        if case.get("exclude_severity") and severity == case["exclude_severity"]:
            continue
        lines.setdefault(entity, []).append((int(line), parse(stamp)[0], old, new))
        legend[entity] = platform if case.get("legend2") else None
    for entity in lines:
        lines[entity].sort()
    return lines, legend


def counted(case, state):
    return state != "" and (not case["states"] or state in case["states"])


def trend(history, case):
    start = parse(case["start"])[0]
    end = chart_end(case)
    periods = []
    k = 0
    while True:
        begin = step(start, case["unit"], k * case["size"])
        if begin >= end:
            break
        periods.append(begin)
        k += 1
    bounds = [(periods[i], periods[i + 1] if i + 1 < len(periods) else end)
              for i in range(len(periods))]
    lines, legend = records(history, case)
    seen = {}
    for entity, rows in lines.items():
        for i, (_, stamp, old, new) in enumerate(rows):
            if not counted(case, new):
                continue
            if case["type"] == 1:
                if new == old:
                    continue
                for k, (begin, finish) in enumerate(bounds):
                    if begin <= stamp < finish:
                        seen.setdefault((k, new, legend[entity]), set()).add(entity)
            else:
                left = rows[i + 1][1] if i + 1 < len(rows) else None
                if left is not None and left == stamp:
                    continue
                for k, (begin, finish) in enumerate(bounds):
                    if stamp < finish and (left is None or left > begin):
                        seen.setdefault((k, new, legend[entity]), set()).add(entity)
    labels = [p.strftime("%Y-%m-%d" if start.time() == datetime.time() else FORM)
              for p in periods]
    return labels, {key: len(value) for key, value in seen.items()}


def aging(history, case):
    end = chart_end(case)
    size, count = case["size"], case["count"]
    limits = [step(end, case["unit"], -j * size) for j in range(1, count)]
    lines, legend = records(history, case)
    found = {}
    for entity, rows in lines.items():
        entries = [(line, stamp, new) for line, stamp, old, new in rows
                   if new != old and stamp < end]
        if not entries:
            continue
        _, stamp, state = entries[-1]
        if not counted(case, state):
            continue
        bucket = sum(1 for limit in limits if stamp < limit)
        key = (bucket, state, legend[entity])
        found[key] = found.get(key, 0) + 1
    labels = []
    for k in range(count):
        if k == count - 1:
            labels.append("%d+" % (k * size))
        elif size == 1:
            labels.append("%d" % k)
        else:
            labels.append("%d-%d" % (k * size, (k + 1) * size - 1))
    return labels, found


def main():
    given = json.load(sys.stdin)
    history = [line.split("|") for line in given["history"].splitlines() if line]
    order = {state: i for i, state in enumerate(given["states"])}
    out = []
    for case in given["cases"]:
        labels, counts = (aging if case["type"] == 3 else trend)(history, case)
        sets = sorted({(state, legend) for (_, state, legend) in counts},
                      key=lambda s: (order[s[0]], s[1] is not None, s[1] or ""))
        for k, label in enumerate(labels):
            for state, legend in sets:
                value = counts.get((k, state, legend), 0)
                if case["cumulative"]:
                    value = sum(counts.get((j, state, legend), 0) for j in range(k + 1))
                row = [label, str(value), state]
                if case.get("legend2"):
                    row.append(legend or "")
                out.append("|".join(row))
        out.append("--")
    sys.stdout.write("\n".join(out) + "\n")


main()
