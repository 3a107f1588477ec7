[FuzzForm]
FuzzForm_Caption=Window
Btn_Caption=Go
Btn_Hint=Tip
Lbl_Caption=Label
List_Columns0=Col
