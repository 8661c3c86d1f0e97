import QtQuick
import Mingtu

// Text in one of the theme's text styles (AppTheme.text.*): size, weight and colour.
Text {
    property var textStyle: AppTheme.text.bodyLarge

    font.family: AppTheme.fontFamily
    font.pixelSize: textStyle.size
    font.weight: textStyle.weight
    color: textStyle.color
    wrapMode: Text.Wrap
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
