#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes COUNT data files for Gridlet into OUT, the same ones for the same
# SEED (with the same awk): heading lines in ASCII, code page 866 or UTF-8
# (some too long, some empty), frame lines, and thirty numbers of every
# form the reader meets (signs, long mantissas, exponents out to the ends
# of single precision and past them, words where a number belongs), with
# LF or CR LF line ends, tabs, a Ctrl-Z or a file cut short now and then.
# Usage: generate_data.sh OUT COUNT SEED
set -euo pipefail
out=$1
count=$2
seed=$3
mkdir -p "$out"

LC_ALL=C awk -v out="$out" -v count="$count" -v seed="$seed" '
function pick(list,    n, parts) { n = split(list, parts, "|"); return parts[int(rand() * n) + 1] }
function below(n) { return int(rand() * n) }
function words(kind,    line, n, k) {
  line = ""
  n = below(8)
  for (k = 0; k < n; k++) {
    if (kind == "cp866") line = line pick(cp866 "|" ascii) " "
    else if (kind == "utf8") line = line pick(utf8 "|" ascii) " "
    else line = line pick(ascii) " "
  }
  # Now and then a line longer than the 81 characters a line keeps.
  if (below(10) == 0) while (length(line) > 0 && length(line) < 120) line = line line
  return line
}
function number(    sign, form) {
  sign = below(3) == 0 ? "-" : ""
  form = below(7)
  if (form == 0) return pick(specials)
  if (form == 1) return sprintf("%s%d", sign, below(2147483647))
  if (form == 2) return sprintf("%s%d.%04d", sign, below(1000), below(10000))
  if (form == 3) return sprintf("%s%d.%de%d", sign, below(10), below(1000000000), below(90) - 50)
  if (form == 4) return sprintf("%s0.%05d%05d%05d", sign, below(100000), below(100000), below(100000))
  if (form == 5) return sprintf("%s%de%+d", sign, below(100), below(80) - 40)
  return sprintf("%s%d.%d", sign, below(100000), below(100))
}
BEGIN {
  srand(seed)
  cp866 = "\222\240\241\253\250\346\240|\224\343\255\252\346\250\357|\340\245\247\343\253\354\342\240\342|\202\353\242\256\244"
  utf8 = "Таблица|Функция|результат|Вывод|ёжик"
  ascii = "Table|of|values|x|F(x)|run|42|data"
  frames = "\304\304\305\304\304|\315\315\316\315|\310\315\315\274|----+----||====="
  utf8_frames = "──┼──|══╬══|╚══╝|----+----|"
  specials = "3.4028235e38|3.4028236e38|1e39|-1e39|1.17549435e-38|1.4e-45|7e-46|1e-50|0|-0|0.00001|99999.99995|1.00005|0.99995|123456789012345678901234567890|0.000000000000000000000000000001|1e+00|1E5|-.5|+.5|5.|00012.5000|1e|1e+|abc|-|+|.|2147483648|-2147483649"
  for (f = 0; f < count; f++) {
    kind = pick("ascii|cp866|utf8")
    eol = below(2) ? "\n" : "\r\n"
    text = ""
    if (kind == "utf8" && below(15) == 0) text = "\357\273\277"
    for (l = 0; l < 4; l++) text = text words(kind) eol
    if (kind == "utf8") text = text pick(utf8_frames) eol pick(utf8_frames) eol
    else text = text pick(frames) eol pick(frames) eol
    numbers = below(12) == 0 ? below(30) : 30
    for (k = 0; k < numbers; k++) {
      sep = below(6)
      text = text number() (sep == 0 ? "\t" : sep == 1 ? eol : sep == 2 ? "   " : " ")
    }
    if (below(20) == 0) text = text "\032" "1 2 3"
    file = out "/generated_" f ".dat"
    printf "%s", text > file
    close(file)
  }
}'
