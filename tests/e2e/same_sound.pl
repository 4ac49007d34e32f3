# Usage: perl same_sound.pl A.wav B.wav SECONDS
#        perl same_sound.pl --heard A.wav SECONDS
# Aligns two 44,100 Hz 16-bit stereo WAV files at their first sound (a start offset is allowed)
# and compares them sample by sample over SECONDS; exits 1 at the first difference. With --heard,
# exits 0 only if A.wav (perhaps still being written) holds SECONDS from its first sound on.
use strict;
use warnings;

sub sound {
    my ($path) = @_;
    open(my $f, "<:raw", $path) or die "$path: $!\n";
    local $/;
    my $d = <$f>;
    my $at = index($d, "data");
    die "$path: no data chunk\n" if $at < 0;
    $d = substr($d, $at + 8);
    $d =~ /[^\0]/g or die "$path: silent\n";
    my $first = pos($d) - 1;
    return substr($d, $first - $first % 4);  # from the frame that holds the first sound
}

if ($ARGV[0] eq "--heard") {
    my $a = eval { sound($ARGV[1]) } // "";
    exit(length($a) >= int($ARGV[2] * 44100) * 4 ? 0 : 1);
}

my ($a, $b) = (sound($ARGV[0]), sound($ARGV[1]));
my $n = int($ARGV[2] * 44100) * 4;
die sprintf("too short: %d and %d frames of sound\n", length($a) / 4, length($b) / 4)
    if length($a) < $n || length($b) < $n;
exit 0 if substr($a, 0, $n) eq substr($b, 0, $n);
for (my $i = 0; $i < $n; $i += 4) {
    if (substr($a, $i, 4) ne substr($b, $i, 4)) {
        printf "the sound differs from frame %d on (of %d compared)\n", $i / 4, $n / 4;
        exit 1;
    }
}
