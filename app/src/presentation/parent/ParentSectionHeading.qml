import QtQuick
import Mingtu

// A heading over a group of cards in the parent centre.
MtText {
    width: parent ? parent.width : implicitWidth
    textStyle: AppTheme.text.titleMedium
    font.weight: Font.Bold
    topPadding: 6
    Accessible.role: Accessible.Heading
}
