import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Mingtu

// A dialog of the family's management: a title, a line of text, an optional entry (a name, or
// the PIN in hidden digits) and two actions; `confirmed` carries the entry as typed. The ids of
// its parts start with the dialog's own objectName.
Dialog {
    id: dialog

    property string text
    // No entry when empty.
    property string fieldLabel: ""
    property bool secret: false
    property int fieldMaxLength: 20
    property string confirmLabel: "确定"
    property color confirmColor: AppTheme.palette.deepAccent
    property bool busy: false

    signal confirmed(string entry)

    // Opens with the entry set to `initial`.
    function openWith(initial) {
        field.text = initial || ""
        open()
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 400, 400)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 24
    topPadding: 8
    onOpened: if (field.visible) field.forceActiveFocus()

    background: Rectangle {
        radius: 24
        color: AppTheme.palette.surface
        border.width: 1
        border.color: AppTheme.palette.outline
    }

    header: MtText {
        objectName: dialog.objectName + "-title"
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        text: dialog.title
        textStyle: AppTheme.text.titleLarge
        Accessible.role: Accessible.Heading
    }

    Column {
        width: parent.width
        spacing: 16

        MtText {
            objectName: dialog.objectName + "-text"
            width: parent.width
            visible: text !== ""
            text: dialog.text
            textStyle: AppTheme.text.bodyLarge
            lineHeight: 1.3
        }
        MtTextField {
            id: field
            objectName: dialog.objectName + "-input"
            visible: dialog.fieldLabel !== ""
            width: parent.width
            label: dialog.fieldLabel
            maximumLength: dialog.fieldMaxLength
            echoMode: dialog.secret ? TextInput.Password : TextInput.Normal
            horizontalAlignment: dialog.secret ? TextInput.AlignHCenter : TextInput.AlignLeft
            inputMethodHints: dialog.secret ? Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText : Qt.ImhNone
            onAccepted: confirm.clicked()
        }
    }

    footer: Row {
        layoutDirection: Qt.RightToLeft
        rightPadding: 16
        bottomPadding: 16
        spacing: 8
        MtTextButton {
            id: confirm
            objectName: dialog.objectName + "-confirm"
            text: dialog.confirmLabel
            textColor: dialog.confirmColor
            enabled: !dialog.busy
            onClicked: dialog.confirmed(field.text)
        }
        MtTextButton {
            objectName: dialog.objectName + "-cancel"
            text: "取消"
            textColor: AppTheme.palette.secondary
            onClicked: dialog.close()
        }
    }
}
