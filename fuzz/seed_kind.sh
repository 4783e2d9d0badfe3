# The kind of seed each fuzz target takes (sourced by the fuzz scripts).
seed_kind() {
    case "$1" in
        inflate) echo deflate ;;
        inflate64) echo deflate64 ;;
        codecs) echo codecs ;;
        *) echo sfx ;;
    esac
}
