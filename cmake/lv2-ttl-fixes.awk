# Corrects three things in the framework's generated LV2 description (dsp.ttl), one paragraph at a
# time (awk -v out=<file> -f lv2-ttl-fixes.awk dsp.ttl):
# - every parameter is declared a float, and hosts such as Ardour read a parameter's kind from
#   that type alone (enumeration and toggle properties are defined for ports): switches become
#   atom:Bool and the other stepped parameters atom:Int, which the plug-in accepts as well as
#   floats;
# - scale points of a stepped parameter carry normalised values (0 .. 1) while its minimum,
#   maximum and default, and every value a host sends, are plain (0 .. 12 for a choice of 13):
#   a host offering "Kick" would send 0.083 and get the first entry. Each point gets its plain
#   value, spread evenly over the range as the steps are;
# - the maker's e-mail address lacks its scheme, so hosts resolve it as a file in the bundle.
BEGIN { RS = ""; ORS = "\n\n" }

function valueOf(record, key,    text) {
    if (! match(record, key " [-+0-9.eE]+"))
        return ""
    text = substr(record, RSTART, RLENGTH)
    sub(/^[^ ]+ /, "", text)
    return text + 0
}

function plainScalePoints(record,    low, high, count, rest, done, i) {
    low = valueOf(record, "lv2:minimum")
    high = valueOf(record, "lv2:maximum")
    count = gsub(/rdf:value /, "&", record)
    if (low == "" || high == "" || count < 2)
        return record
    rest = record
    done = ""
    for (i = 0; match(rest, /rdf:value [-+0-9.eE]+/); ++i) {
        done = done substr(rest, 1, RSTART - 1) sprintf("rdf:value %.9g", low + i * (high - low) / (count - 1))
        rest = substr(rest, RSTART + RLENGTH)
    }
    return done rest
}

{
    record = $0
    if (record ~ /lv2:scalePoint/)
        record = plainScalePoints(record)
    if (record ~ /a lv2:Parameter/ && record ~ /lv2:enumeration/)
        sub(/rdfs:range atom:Float/, record ~ /lv2:toggled/ ? "rdfs:range atom:Bool" : "rdfs:range atom:Int", record)
    if (record ~ /foaf:mbox <[^>:]+>/)
        sub(/foaf:mbox </, "foaf:mbox <mailto:", record)
    print record > out
}
